// Prints what the system knows of a character file: its skeleton kind, its bones
// by body region with their lengths, and its mesh and material counts; or, with
// --gltf, exports the character as a binary glTF file.
//
//   ZembrinInfo [CHARACTER.xml]
//   ZembrinInfo --gltf OUT.glb [--scale FACTOR] [--with-animations] CHARACTER.xml
#include <Kelvo/Paths.h>
#include <Morvex/GltfExporter.h>
#include <Ostrel/SkeletonValidator.h>
#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include <cstdlib>
#include <iomanip>
#include <iostream>

namespace
{
   const char* const USAGE =
      "Usage: ZembrinInfo [CHARACTER.xml]\n"
      "       ZembrinInfo --gltf OUT.glb [--scale FACTOR] [--with-animations] CHARACTER.xml\n"
      "  --gltf             write the character as binary glTF 2.0 (y up, metres)\n"
      "  --scale            factor from the character's units to metres (default 1; 0.01 for centimetres)\n"
      "  --with-animations  also write the character's animations\n";

   struct Arguments
   {
      std::string character;
      std::string gltf;
      float scale = 1.0f;
      bool withAnimations = false;
   };

   bool ReadArguments(int argc, char** argv, Arguments& arguments)
   {
      for (int i = 1; i < argc; ++i)
      {
         const std::string argument = argv[i];
         if (argument == "--with-animations")
         {
            arguments.withAnimations = true;
         }
         else if ((argument == "--gltf" || argument == "--scale") && i + 1 < argc)
         {
            const std::string value = argv[++i];
            if (argument == "--gltf")
            {
               arguments.gltf = value;
               continue;
            }
            char* end = nullptr;
            arguments.scale = std::strtof(value.c_str(), &end);
            if (value.empty() || *end != '\0')
            {
               return false;
            }
         }
         else if (argument.rfind("--", 0) == 0 || !arguments.character.empty())
         {
            return false;
         }
         else
         {
            arguments.character = argument;
         }
      }
      return arguments.gltf.empty() || !arguments.character.empty();
   }

   const char* SkeletonKind(int type)
   {
      return type == 0 ? "RAMSIS" : "KORIMO";
   }

   void PrintRegions(Ostrel::BoneGroupMap& groups)
   {
      for (const auto& region : groups)
      {
         std::cout << region.first << " (" << region.second.size() << " bones)\n";
         for (const Ostrel::BoneTag& tag : region.second)
         {
            std::cout << "  " << std::left << std::setw(28) << tag.name << std::fixed
                      << std::setprecision(4) << tag.length << " m\n";
         }
      }
   }
}

int main(int argc, char** argv)
{
   Kelvo::SetGlobalPaths();
   Arguments arguments;
   if (!ReadArguments(argc, argv, arguments))
   {
      std::cerr << USAGE;
      return 2;
   }
   const std::string file = arguments.character.empty() ? Kelvo::GetTargetModelPath() : arguments.character;
   // The database logs why a character could not be loaded; it never throws.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(file);
   if (!model.valid())
   {
      std::cerr << "Could not load " << file << " (see the log file)." << std::endl;
      return 1;
   }

   if (!arguments.gltf.empty())
   {
      std::string message;
      if (!Morvex::GltfExporter::ExportModel(model.get(), arguments.gltf, arguments.scale, message,
                                             arguments.withAnimations))
      {
         std::cerr << message << std::endl;
         return 1;
      }
      std::cout << "Exported " << arguments.gltf << std::endl;
      return 0;
   }

   CalCoreModel* core = model->GetCalCoreModel();
   std::cout << "Character: " << file << "\n";
   std::cout << "Meshes: " << core->getCoreMeshCount() << ", materials: " << core->getCoreMaterialCount()
             << ", bones: " << core->getCoreSkeleton()->getVectorCoreBone().size() << "\n";

   Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
   if (!validator->ValidateSkeletonModel(core->getCoreSkeleton()))
   {
      std::cout << "Skeleton: unknown (neither RAMSIS nor KORIMO)" << std::endl;
      return 2;
   }
   std::cout << "Skeleton: " << SkeletonKind(validator->GetSkeletonType()) << "\n";
   PrintRegions(validator->GetBoneGroupMap());
   return 0;
}
