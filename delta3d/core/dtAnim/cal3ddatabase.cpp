/*
 * Builds an animated character from an XML character file. Each skeleton, mesh, material and
 * animation it names must stay inside the character's folder and exist, is read or checked by
 * Cal3DIO before Cal3D uses it, and is added to one core model, which is then checked as a whole.
 * A model is made with every mesh attached and material set 0, then wrapped. Load catches all
 * exceptions, so any failure is logged and gives a null model.
 */
#include <dtAnim/cal3ddatabase.h>

#include <dtAnim/characterfilehandler.h>
#include <dtAnim/coremodelrelease.h>
#include <dtUtil/fileutils.h>
#include <dtUtil/log.h>

#include <Cal3DIO/CoreModelCheck.h>
#include <Cal3DIO/PartFileCheck.h>
#include <Cal3DIO/PartReader.h>

#include <cal3d/cal3d.h>

#include <memory>

namespace dtAnim
{
   namespace
   {
      const char* const LOG_SOURCE = "dtAnim::Cal3DDatabase::Load";

      // Keeps the trailing slash so Resolve can simply append: "chars/bob.xml" gives "chars/", and
      // a bare "bob.xml" gives "", so its parts resolve against the working directory.
      std::string DirectoryOf(const std::string& path)
      {
         const std::string::size_type slash = path.find_last_of('/');
         return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
      }

      std::string Resolve(const std::string& directory, const std::string& fileName)
      {
         return directory + fileName;
      }

      /// A character names its parts relative to its own folder; a name that is
      /// absolute or climbs out of the folder could make us read any file.
      bool InsideFolder(const std::string& fileName)
      {
         if (fileName.empty() || fileName[0] == '/')
         {
            return false;
         }
         std::string::size_type start = 0;
         // Each '/'-separated segment is compared with ".." exactly, so "meshes/../x" and ".." are
         // refused while "..x" and "a.." pass. The last segment is compared with slash at npos,
         // and the loop then ends.
         for (std::string::size_type slash = 0; slash != std::string::npos; start = slash + 1)
         {
            slash = fileName.find('/', start);
            if (fileName.compare(start, slash == std::string::npos ? slash : slash - start, "..") == 0)
            {
               return false;
            }
         }
         return true;
      }

      // Always returns false, so callers can write return Fail(...).
      bool Fail(const std::string& what, const std::string& path, const std::string& reason)
      {
         dtUtil::Log::GetInstance().LogMessage(LOG_SOURCE, __LINE__,
            "Could not load " + what + " \"" + path + "\": " + reason, dtUtil::Log::LOG_ERROR);
         return false;
      }

      bool FailCal3D(const std::string& what, const std::string& path)
      {
         // Reads Cal3D's last error, so it must run directly after the failing Cal3D call.
         return Fail(what, path, CalError::getLastErrorDescription());
      }

      /// A character names its parts inside its own folder.
      bool Findable(const std::string& what, const std::string& directory, const std::string& fileName)
      {
         if (!InsideFolder(fileName))
         {
            return Fail(what, fileName, "the file lies outside the character's folder");
         }
         const std::string path = Resolve(directory, fileName);
         // The || gives true for an existing file and otherwise Fail's logged false.
         return dtUtil::FileUtils::GetInstance().FileExists(path) || Fail(what, path, "no such file");
      }

      /// Name under which a part is registered: its attribute, else the file's stem.
      std::string PartName(const CharacterFileHandler::Item& item)
      {
         if (!item.name.empty())
         {
            return item.name;
         }
         const std::string::size_type slash = item.fileName.find_last_of('/');
         const std::string file = slash == std::string::npos ? item.fileName : item.fileName.substr(slash + 1);
         // "meshes/body.cmf" gives "body" and "a.b.c" gives "a.b"; with no dot, find_last_of
         // returns npos and the whole file name is kept.
         return file.substr(0, file.find_last_of('.'));
      }

      /// Reads a mesh or material with the checked reader and adds it under its
      /// name; -1 (logged) on failure. Parts are added directly (not through
      /// CalCoreModel's named loaders) so that two parts of the same name both
      /// load, as a character may list them.
      template <class ReadFunction, class AddFunction, class NameFunction>
      int AddPart(const char* what, const CharacterFileHandler::Item& item, const std::string& directory,
                  ReadFunction read, AddFunction add, NameFunction addName)
      {
         if (!Findable(what, directory, item.fileName))
         {
            return -1;
         }
         const std::string path = Resolve(directory, item.fileName);
         std::string problem;
         // read returns an owning pointer, or null with problem filled in on failure.
         auto part = read(path, problem);
         if (!part)
         {
            Fail(what, path, problem);
            return -1;
         }
         const std::string name = PartName(item);
         part->setName(name);
         part->setFilename(path);
         // A negative id means Cal3D rejected the part.
         const int id = add(part.get());
         if (id < 0)
         {
            FailCal3D(what, path);
            return -1;
         }
         addName(name, id);
         return id;
      }

      bool LoadParts(CalCoreModel& core, const CharacterFileHandler& handler, const std::string& directory)
      {
         // Built before the empty check so the log names the folder where the skeleton was
         // expected.
         const std::string skeletonPath = Resolve(directory, handler.mSkeletonFile);
         if (handler.mSkeletonFile.empty())
         {
            return Fail("skeleton", skeletonPath, "the character names no skeleton");
         }
         if (!Findable("skeleton", directory, handler.mSkeletonFile))
         {
            return false;
         }
         std::string problem;
         CalCoreSkeletonPtr skeleton = Cal3DIO::ReadCoreSkeleton(skeletonPath, problem);
         if (!skeleton)
         {
            return Fail("skeleton", skeletonPath, problem);
         }
         // The skeleton goes in first; the animation checks below count its bones.
         core.setCoreSkeleton(skeleton.get());
         for (const CharacterFileHandler::Item& mesh : handler.mMeshes)
         {
            if (AddPart("mesh", mesh, directory, Cal3DIO::ReadCoreMesh,
                        [&core](CalCoreMesh* part) { return core.addCoreMesh(part); },
                        [&core](const std::string& name, int id) { core.addMeshName(name, id); }) < 0)
            {
               // One bad mesh abandons the whole character.
               return false;
            }
         }
         for (const CharacterFileHandler::Item& material : handler.mMaterials)
         {
            const int id = AddPart("material", material, directory, Cal3DIO::ReadCoreMaterial,
                                   [&core](CalCoreMaterial* part) { return core.addCoreMaterial(part); },
                                   [&core](const std::string& name, int id) { core.addMaterialName(name, id); });
            if (id < 0)
            {
               return false;
            }
            // Each material gets a thread with the same id whose set 0 maps to that material;
            // CreateModel later selects set 0.
            core.createCoreMaterialThread(id);
            core.setCoreMaterialId(id, 0, id);
         }
         // Animations are checked, then read by Cal3D.
         for (const CharacterFileHandler::Item& animation : handler.mAnimations)
         {
            const std::string path = Resolve(directory, animation.fileName);
            if (!Findable("animation", directory, animation.fileName))
            {
               return false;
            }
            // Each animation file is checked against the skeleton's bone count before Cal3D parses
            // it.
            problem = Cal3DIO::CheckPartFile(path, Cal3DIO::PartKind::ANIMATION,
                                             static_cast<int>(skeleton->getVectorCoreBone().size()));
            if (!problem.empty())
            {
               return Fail("animation", path, problem);
            }
            const int id = core.loadCoreAnimation(path, PartName(animation));
            if (id < 0)
            {
               return FailCal3D("animation", path);
            }
            core.getCoreAnimation(id)->setFilename(path);
         }
         // Checks the assembled model; an empty reason means it passed, and otherwise fault.file
         // names the part at fault.
         const Cal3DIO::ModelProblem fault = Cal3DIO::CheckCoreModel(core, skeletonPath);
         return fault.reason.empty() || Fail("character part", fault.file, fault.reason);
      }
   }

   Cal3DDatabase::Cal3DDatabase() = default;

   Cal3DDatabase& Cal3DDatabase::GetInstance()
   {
      // One instance for the program, created on first use.
      static dtCore::RefPtr<Cal3DDatabase> instance = new Cal3DDatabase;
      return *instance;
   }

   dtCore::RefPtr<Cal3DModelWrapper> Cal3DDatabase::Load(const std::string& filename)
   {
      // Whatever the files hold, a bad character costs the caller nothing but
      // a null model: Cal3D reports some faults by throwing.
      try
      {
         return LoadCharacter(filename);
      }
      catch (const std::exception& error)
      {
         // Logged here; execution then falls through to the null return.
         Fail("character file", filename, error.what());
      }
      catch (...)
      {
         Fail("character file", filename, "unknown failure");
      }
      return nullptr;
   }

   dtCore::RefPtr<Cal3DModelWrapper> Cal3DDatabase::LoadCharacter(const std::string& filename)
   {
      if (!dtUtil::FileUtils::GetInstance().FileExists(filename))
      {
         Fail("character file", filename, "no such file");
         return nullptr;
      }
      CharacterFileHandler handler;
      std::string problem;
      // The read is capped at MAX_FILE_BYTES, and problem receives the reason on failure.
      if (!dtUtil::ReadXmlFile(filename, CharacterFileHandler::MAX_FILE_BYTES, handler, problem))
      {
         Fail("character file", filename, problem);
         return nullptr;
      }

      // Uses the character's own name when it has one, otherwise the file path.
      std::shared_ptr<CalCoreModel> core = NewCoreModel(handler.mName.empty() ? filename : handler.mName);
      if (!LoadParts(*core, handler, DirectoryOf(filename)))
      {
         // Any part failure returns null before a model is built.
         return nullptr;
      }
      return CreateModel(core);
   }

   dtCore::RefPtr<Cal3DModelWrapper> Cal3DDatabase::CreateModel(std::shared_ptr<CalCoreModel> core)
   {
      CalModel* model = new CalModel(core.get());
      // Every mesh in the core model is attached, in id order.
      for (int id = 0; id < core->getCoreMeshCount(); ++id)
      {
         model->attachMesh(id);
      }
      // Set 0 is the set that LoadParts mapped every material into.
      model->setMaterialSet(0);
      // The shared core moves into the wrapper along with the model, so this function keeps no
      // reference to it.
      return new Cal3DModelWrapper(model, std::move(core));
   }
}
