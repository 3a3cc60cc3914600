#ifndef AVATARRENDERER_H
#define AVATARRENDERER_H

#include <dtABC/application.h>
#include <dtAnim/attachmentcontroller.h>
#include <dtAnim/cal3ddatabase.h>
#include <dtAnim/chardrawable.h>
#include <dtCore/orbitmotionmodel.h>
#include <dtCore/refptr.h>
#include <dtCore/transform.h>

#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Switch>
#include <osg/Vec3f>
#include <osgText/Text>

#include <QObject>
#include <QString>

#include <map>
#include <string>

/// Draws one character in its own Delta3D application and window: shaded, as a
/// wireframe or both, with bone axes that follow the skeleton, the world axes,
/// special-point markers with their names and a label naming the skeleton kind.
class AvatarRenderer : public QObject, public dtABC::Application
{
   Q_OBJECT

public:
   AvatarRenderer();

   void Config() override;

   /// Loads a character file; null (and no character shown) on failure, with
   /// the reader's own reason in reason when one is given.
   dtAnim::Cal3DModelWrapper* LoadCharFile(const QString& filename, std::string* reason = nullptr);
   /// Shows a character already in memory in place of the current one.
   dtAnim::Cal3DModelWrapper* ShowModel(dtAnim::Cal3DModelWrapper* model);

   void SetModelLabel(const std::string& label);
   /// The view's name, in its bottom left corner, and a hint in its middle
   /// (empty for none); both stay while the character is hidden.
   void SetCaption(const std::string& caption, const std::string& hint);

   /// Sides of the character the camera can look at. Its front is the side
   /// it faces.
   enum ViewSide
   {
      FRONT,
      BACK,
      LEFT,
      RIGHT,
      TOP
   };
   /// The horizontal direction the character faces (its front).
   void SetFacing(const osg::Vec3& facing);
   const osg::Vec3& GetFacing() const { return mFacing; }
   /// Puts the camera on that side of the character, upright, at the distance
   /// where the character fills most of the view's height or width, whichever
   /// binds; the orbit turns around its centre. Framed so, the view keeps it
   /// framed when its shape changes, until the user moves the camera. Without
   /// a character nothing changes.
   void ViewFrom(ViewSide side);
   /// The side the camera looks from now, or nearest to it.
   ViewSide GetNearestSide();
   /// A view whose shown character is framed together with this one, so that
   /// both are seen at one scale (null: each alone).
   void SetFramingPartner(AvatarRenderer* partner) { mFramingPartner = partner; }
   /// The camera and its orbit distance, to show another view's side.
   void GetCameraPlacement(dtCore::Transform& placement, float& distance);
   void SetCameraPlacement(const dtCore::Transform& placement, float distance);
   /// A view that takes every camera move the user makes here (null: none).
   void SetLinkedView(AvatarRenderer* other) { mLinkedView = other; }

   void SetShaded();
   void SetWireframe();
   void SetShadedWireframe();

   void ShowBoneBasis(bool show);
   /// Shows or hides the labels of every bone axis of the process (both views).
   void SetPointAxesEnabled(bool enabled);
   void SetCharacterVisible(bool visible);

   /// Creates the marker on first use of a name, then moves it.
   void MoveMarker(const std::string& name, const osg::Vec3f& position);
   void SetMarkerVisible(const std::string& name, bool visible);

   /// New bone axes for the current skeleton (after bones were cut or renamed).
   void ResetAttachments();

   dtAnim::CharDrawable* GetCharacter() { return mCharacter.get(); }
   osg::Group* GetShadedGroup() { return mShadedGroup.get(); }
   osg::Group* GetWireframeGroup() { return mWireframeGroup.get(); }
   osg::Group* GetBoneBasisGroup() { return mBoneBasisGroup.get(); }
   osgText::Text* GetLabel() { return mLabel.get(); }

protected:
   ~AvatarRenderer() override;

   /// Moves the bone axes to the bones of this frame.
   void PostFrame(double deltaSeconds) override;

private:
   void KeepLabelUndistorted();
   void KeepFramedOnResize();
   /// Width by height of the view; 0 before it has a size.
   double ViewportAspect();
   /// From the character's middle towards the camera that shows that side.
   osg::Vec3 SideDirection(ViewSide side) const;
   void NoteCameraMoves();
   osg::ref_ptr<osg::Camera> MakeScreen() const;
   void ShowOnly(osg::Group* first, osg::Group* second = nullptr);
   void ClearCharacter();
   void RebuildBoneAxes();
   void BuildWireframeState();
   void BuildLabel();

   dtCore::RefPtr<dtAnim::CharDrawable> mCharacter;
   dtCore::RefPtr<dtAnim::AttachmentController> mAttachments;
   dtCore::RefPtr<dtCore::OrbitMotionModel> mMotionModel;
   dtCore::RefPtr<osg::Group> mWireframeGroup;
   dtCore::RefPtr<osg::Group> mShadedGroup;
   dtCore::RefPtr<osg::Group> mBoneBasisGroup;
   dtCore::RefPtr<dtAnim::Cal3DDatabase> mDatabase;
   dtCore::RefPtr<osg::Switch> mLabelSwitch;
   dtCore::RefPtr<osgText::Text> mLabel;
   std::map<std::string, osg::MatrixTransform*> mMarkers;
   dtCore::RefPtr<osg::Camera> mCaptionScreen;
   dtCore::RefPtr<osgText::Text> mCaption;
   dtCore::RefPtr<osgText::Text> mHint;
   osg::Vec3 mFacing;
   osg::Matrixd mLastViewMatrix;
   AvatarRenderer* mLinkedView;
   AvatarRenderer* mFramingPartner;
   /// The side ViewFrom framed last, until the camera is placed otherwise.
   enum
   {
      NOT_FRAMED = -1
   };
   int mFramedSide;
   double mFramedAspect;
   bool mCharacterShown;
};

#endif
