#ifndef DTANIM_CAL3DDATABASE_H
#define DTANIM_CAL3DDATABASE_H

#include <dtAnim/cal3dmodelwrapper.h>
#include <dtCore/refptr.h>

#include <osg/Referenced>

#include <memory>
#include <string>

namespace dtAnim
{
   class AnimNodeBuilder;

   /// Loads character XML files into Cal3D models. Every load reads the files
   /// anew, so there is no cache to truncate or purge; both calls are kept for
   /// the callers that clear a database before loading.
   class Cal3DDatabase : public osg::Referenced
   {
   public:
      static Cal3DDatabase& GetInstance();

      /// Reads the character file and every file it names (relative to the
      /// character file's directory). Returns a new wrapper with all meshes
      /// attached and material set 0, or null with a log line naming the file
      /// when a file is missing, malformed or describes a broken character.
      /// Never throws.
      dtCore::RefPtr<Cal3DModelWrapper> Load(const std::string& filename);

      /// A new model instance on the core model, with all meshes attached and
      /// material set 0, as Load makes it.
      static dtCore::RefPtr<Cal3DModelWrapper> CreateModel(std::shared_ptr<CalCoreModel> core);

      /// The builder that makes scene nodes for characters. It draws, so it is
      /// defined by the view library (DeltaView); only its users can call this.
      AnimNodeBuilder& GetNodeBuilder();

      void TruncateDatabase() {}
      void PurgeLoaderCaches() {}

   private:
      Cal3DDatabase();
      ~Cal3DDatabase() override = default;

      dtCore::RefPtr<Cal3DModelWrapper> LoadCharacter(const std::string& filename);
   };
}

#endif
