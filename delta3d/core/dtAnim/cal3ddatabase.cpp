#include <dtAnim/cal3ddatabase.h>

#include <dtAnim/characterfilehandler.h>
#include <dtAnim/coremodelcheck.h>
#include <dtAnim/coremodelrelease.h>
#include <dtAnim/partfilecheck.h>
#include <dtUtil/fileutils.h>
#include <dtUtil/log.h>

#include <cal3d/cal3d.h>

#include <memory>

namespace dtAnim
{
   namespace
   {
      const char* const LOG_SOURCE = "dtAnim::Cal3DDatabase::Load";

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

      bool Fail(const std::string& what, const std::string& path, const std::string& reason)
      {
         dtUtil::Log::GetInstance().LogMessage(LOG_SOURCE, __LINE__,
            "Could not load " + what + " \"" + path + "\": " + reason, dtUtil::Log::LOG_ERROR);
         return false;
      }

      bool FailCal3D(const std::string& what, const std::string& path)
      {
         return Fail(what, path, CalError::getLastErrorDescription());
      }

      /// Cal3D's readers trust their input; a file they would not survive is
      /// refused before they see it.
      bool Readable(const std::string& what, const std::string& directory, const std::string& fileName,
                    PartKind kind, int boneCount = 0)
      {
         const std::string path = Resolve(directory, fileName);
         if (!InsideFolder(fileName))
         {
            return Fail(what, fileName, "the file lies outside the character's folder");
         }
         if (!dtUtil::FileUtils::GetInstance().FileExists(path))
         {
            return Fail(what, path, "no such file");
         }
         const std::string problem = CheckPartFile(path, kind, boneCount);
         return problem.empty() || Fail(what, path, problem);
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
         return file.substr(0, file.find_last_of('.'));
      }

      /// Loads a mesh or material and adds it under its name; -1 on failure.
      /// Parts are added directly (not through CalCoreModel's named loaders) so
      /// that two parts of the same name both load, as a character may list them.
      template <class Part, class LoadFunction, class AddFunction, class NameFunction>
      int AddPart(const CharacterFileHandler::Item& item, const std::string& directory,
                  LoadFunction load, AddFunction add, NameFunction addName)
      {
         const std::string path = Resolve(directory, item.fileName);
         cal3d::RefPtr<Part> part = load(path);
         if (!part)
         {
            return -1;
         }
         const std::string name = PartName(item);
         part->setName(name);
         part->setFilename(path);
         const int id = add(part.get());
         if (id >= 0)
         {
            addName(name, id);
         }
         return id;
      }

      bool LoadParts(CalCoreModel& core, const CharacterFileHandler& handler, const std::string& directory)
      {
         const std::string skeletonPath = Resolve(directory, handler.mSkeletonFile);
         if (handler.mSkeletonFile.empty())
         {
            return Fail("skeleton", skeletonPath, "the character names no skeleton");
         }
         if (!Readable("skeleton", directory, handler.mSkeletonFile, PartKind::SKELETON))
         {
            return false;
         }
         if (!core.loadCoreSkeleton(skeletonPath))
         {
            return FailCal3D("skeleton", skeletonPath);
         }
         for (const CharacterFileHandler::Item& mesh : handler.mMeshes)
         {
            if (!Readable("mesh", directory, mesh.fileName, PartKind::MESH))
            {
               return false;
            }
            const int id = AddPart<CalCoreMesh>(mesh, directory,
               [](const std::string& path) { return CalLoader::loadCoreMesh(path); },
               [&core](CalCoreMesh* part) { return core.addCoreMesh(part); },
               [&core](const std::string& name, int id) { core.addMeshName(name, id); });
            if (id < 0)
            {
               return FailCal3D("mesh", Resolve(directory, mesh.fileName));
            }
         }
         for (const CharacterFileHandler::Item& material : handler.mMaterials)
         {
            if (!Readable("material", directory, material.fileName, PartKind::MATERIAL))
            {
               return false;
            }
            const int id = AddPart<CalCoreMaterial>(material, directory,
               [](const std::string& path) { return CalLoader::loadCoreMaterial(path); },
               [&core](CalCoreMaterial* part) { return core.addCoreMaterial(part); },
               [&core](const std::string& name, int id) { core.addMaterialName(name, id); });
            if (id < 0)
            {
               return FailCal3D("material", Resolve(directory, material.fileName));
            }
            core.createCoreMaterialThread(id);
            core.setCoreMaterialId(id, 0, id);
         }
         for (const CharacterFileHandler::Item& animation : handler.mAnimations)
         {
            const std::string path = Resolve(directory, animation.fileName);
            if (!Readable("animation", directory, animation.fileName, PartKind::ANIMATION,
                          static_cast<int>(core.getCoreSkeleton()->getVectorCoreBone().size())))
            {
               return false;
            }
            const int id = core.loadCoreAnimation(path, PartName(animation));
            if (id < 0)
            {
               return FailCal3D("animation", path);
            }
            core.getCoreAnimation(id)->setFilename(path);
         }
         const ModelProblem problem = CheckCoreModel(core, skeletonPath);
         return problem.reason.empty() || Fail("character part", problem.file, problem.reason);
      }
   }

   Cal3DDatabase::Cal3DDatabase() = default;

   Cal3DDatabase& Cal3DDatabase::GetInstance()
   {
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
      if (!dtUtil::ReadXmlFile(filename, CharacterFileHandler::MAX_FILE_BYTES, handler, problem))
      {
         Fail("character file", filename, problem);
         return nullptr;
      }

      std::shared_ptr<CalCoreModel> core = NewCoreModel(handler.mName.empty() ? filename : handler.mName);
      if (!LoadParts(*core, handler, DirectoryOf(filename)))
      {
         return nullptr;
      }
      return CreateModel(core);
   }

   dtCore::RefPtr<Cal3DModelWrapper> Cal3DDatabase::CreateModel(std::shared_ptr<CalCoreModel> core)
   {
      CalModel* model = new CalModel(core.get());
      for (int id = 0; id < core->getCoreMeshCount(); ++id)
      {
         model->attachMesh(id);
      }
      model->setMaterialSet(0);
      return new Cal3DModelWrapper(model, std::move(core));
   }
}
