#ifndef MORVEX_GLTFEXPORTER_H
#define MORVEX_GLTFEXPORTER_H

#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <string>

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   /// Writes a character as one binary glTF 2.0 file (.glb) for tools outside
   /// the Cal3D world (Blender, game engines, web viewers).
   ///
   /// The file holds one node per Cal3D bone (joint i of the skin is the node of
   /// bone i; several root bones share one parent node that is no joint), one
   /// skin shared by every mesh, one mesh per Cal3D core mesh with one primitive
   /// per submesh (positions, normals, four joints and weights per vertex), and
   /// one material per Cal3D core material with its diffuse colour; on request
   /// also the core animations.
   ///
   /// glTF is y-up in metres; our figures are z-up, in metres or, for Cal3D's
   /// own samples, centimetres. The axis change and the scale are baked into
   /// vertices, bone translations and inverse bind matrices, so the file needs
   /// no correcting root transform.
   ///
   /// The mesh is bound at the pose the skeleton holds, as the renderer shows
   /// the character: a skeleton change that left Cal3D's bone-space transforms
   /// behind (a height change scales bone offsets only) is part of the exported
   /// mesh, and every inverse bind matrix is the inverse of its joint's pose.
   class GltfExporter : public osg::Referenced
   {
   public:
      explicit GltfExporter(const dtAnim::Cal3DModelWrapper* model);
      GltfExporter(const GltfExporter& other);
      GltfExporter& operator=(const GltfExporter& other);

      /// Factor from model units to metres (0.01 for a character in
      /// centimetres); 1 unless set.
      void SetScale(float scale);
      float GetScale() const { return mScale; }

      /// Also write the character's core animations (its walk and idle cycles)
      /// as glTF animations of the bone nodes; off unless set.
      void SetWithAnimations(bool withAnimations);
      bool GetWithAnimations() const { return mWithAnimations; }

      /// Writes the file at path (replacing an existing file only when the new
      /// one was written completely). False when there is no character, the
      /// scale is not a positive number, the skeleton cannot be expressed in
      /// glTF or the file cannot be written; GetLastErrorMessage() says why, no
      /// file is created and an existing one at path stays as it was.
      bool Export(const std::string& path);

      /// Why the last export failed; empty after a successful one.
      const std::string& GetLastErrorMessage() const { return mLastError; }

      /// One export with the given scale (and animations when asked): true on
      /// success, otherwise false with the reason in message. For the editor's
      /// and the command-line tools' export actions.
      static bool ExportModel(const dtAnim::Cal3DModelWrapper* model, const std::string& path, float scale,
                              std::string& message, bool withAnimations = false);

   protected:
      virtual ~GltfExporter();

   private:
      /// Records and logs why an export failed; always false.
      bool Fail(const std::string& message);

      dtCore::RefPtr<const dtAnim::Cal3DModelWrapper> mModel;
      float mScale;
      bool mWithAnimations;
      std::string mLastError;
   };
}

#endif
