// Prints what the system knows of a character file: its skeleton kind, its bones
// by body region with their lengths, and its mesh and material counts.
#include <Kelvo/Paths.h>
#include <Ostrel/SkeletonValidator.h>
#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include <iomanip>
#include <iostream>

namespace
{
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
   const std::string file = argc > 1 ? argv[1] : Kelvo::GetTargetModelPath();
   // The database logs why a character could not be loaded; it never throws.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(file);
   if (!model.valid())
   {
      std::cerr << "Could not load " << file << " (see the log file)." << std::endl;
      return 1;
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
