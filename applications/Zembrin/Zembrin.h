#ifndef ZEMBRIN_H
#define ZEMBRIN_H

#include "ConverterRun.h"

#include <Cal3DIO/PartSaver.h>
#include <Kelvo/Error.h>
#include <Morvex/AdaptationPipeline.h>
#include <Ostrel/BoneTag.h>

#include <dtCore/refptr.h>

#include <osg/Referenced>
#include <osg/Vec3f>

#include <QString>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CalCoreModel;
class AvatarRenderer;

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   class IntelligentAvatar;
}

namespace Ostrel
{
   class SkeletonValidator;
}

namespace osgViewer
{
   class GraphicsWindow;
}

/// Controller of one character: loads a character XML or converts and loads a
/// RAMSIS export, classifies its skeleton, and forwards modifications to the
/// avatar facade and display requests to its renderer. Failures are recorded
/// in the error record; operations answer success as a bool.
class Zembrin : public osg::Referenced
{
public:
   Zembrin();

   bool LoadCharFile(const QString& filename, bool convert);
   /// Shows and takes a fresh copy of the other controller's character as it
   /// was read from its file, without reading any file.
   bool LoadCopyOf(const Zembrin& other);
   bool ConvertHSToCAL3D(const QString& expFile);
   bool SetModel(dtAnim::Cal3DModelWrapper* model);
   void UpdateModelLabel();
   bool RetargetSkeleton();
   bool VertexBlending();
   /// False, with the reason recorded, when anything could not be written.
   bool SaveModel(const std::string& path, Cal3DIO::PartFormat format = Cal3DIO::PartFormat::XML);
   /// Writes the character as binary glTF; false (recorded) with the reason.
   bool ExportGltf(const std::string& path);
   /// True once a character with a recognised skeleton is held.
   bool HasModel() const;
   /// The body measures of the character held (all not a number without one);
   /// the seam gap and the mass against reference when one is given.
   std::vector<double> MeasureFigure(Zembrin* reference = nullptr) const;

   float GetAvatarHeight();
   float GetAvatarWeight();
   /// Runs the adaptation on the held character and shows its outcome; a
   /// failed conversion is recorded as an error.
   Morvex::AdaptationPipeline::Outcome Adapt(const Morvex::AdaptationPipeline::Options& options);

   void SetPOIPosition(const std::string& name, const osg::Vec3f& position);
   void SetSpecialPointVisible(const std::string& name, bool visible);
   /// Special points by name (the first of a name wins); moves their markers.
   /// Points that lie on a vertex of the source's character but lost it here
   /// (a cut took their mesh away) are left out and their markers hidden.
   void CollectSpecialPoints(std::map<std::string, osg::Vec3f>& points, const Zembrin& source);

   void SetShaded();
   void SetWireframe();
   void SetShadedWireframe();
   void SetBoneBasisDisplay(bool show);
   void SetVisible(bool visible);
   /// Names of the special points that lie on a vertex of the character.
   std::set<std::string> PlacedPoints() const;
   /// True while the view holds a character, recognised or not.
   bool HasCharacterShown();

   /// Looks at the character from one side of it (AvatarRenderer::ViewSide),
   /// framed whole.
   void ViewFrom(int side);
   /// False when the shown character's front could not be found from its
   /// feet or eyes: it is then taken to face -y.
   bool FacingFound() const { return mFacingFound; }
   /// The side (AvatarRenderer::ViewSide) the view shows now, or nearest to it.
   int GetNearestSide();
   /// The other controller's character is framed with this one while it is
   /// shown, at one scale (null: alone).
   void SetFramingPartner(Zembrin* partner);
   /// The view's name and a hint shown in its middle (empty for none).
   void SetCaption(const std::string& caption, const std::string& hint);
   /// The other controller's view takes every camera move the user makes in
   /// this one (null: none).
   void LinkCameraTo(Zembrin* other);

   osgViewer::GraphicsWindow* GetGraphicsWindow();
   int GetSkeletonType() const;
   Ostrel::BoneGroupMap& GetBoneGroupMap();
   Kelvo::Error* GetError() { return mError.get(); }
   const std::string& GetCurrentFile() const { return mCurrentFile; }

protected:
   virtual ~Zembrin();

private:
   /// Shows the character file and hands it to the facade when its skeleton
   /// is recognised.
   bool LoadCharacterXML(const std::string& path);
   /// Gives a shown model to the facade; false, with the reason, when its
   /// skeleton is not recognised.
   bool AdoptModel(dtAnim::Cal3DModelWrapper* model, const std::string& path);
   /// Tells the renderer where the shown character's front is, found from its
   /// feet or, for a character the facade holds (adopted), its eyes.
   void FindFacing(bool adopted);
   /// The facade's special points by name.
   std::map<std::string, osg::Vec3f> EyesAndEars();
   bool Fail(const std::string& message);
   /// The converter's command line, writing into outputFolder (ends with '/').
   std::string BuildConverterCommandLine(const std::string& expFile, const std::string& python,
                                         const std::string& outputFolder) const;
   /// True for a converter run that ended by itself with status 0; otherwise
   /// the reason is recorded.
   bool Succeeded(const ConverterRun& run, ConverterRun::Outcome outcome, const std::string& python);
   bool FailConversion(const std::string& reason);

   dtCore::RefPtr<AvatarRenderer> mRenderer;
   dtCore::RefPtr<Morvex::IntelligentAvatar> mAvatar;
   Ostrel::SkeletonValidator* mValidator;
   dtCore::RefPtr<Kelvo::Error> mError;
   std::string mCurrentFile;
   /// The current file's character as read, untouched by any operation.
   std::shared_ptr<CalCoreModel> mPristine;
   bool mFacingFound;
};

#endif
