// Prints what the system knows of a character file: its skeleton kind, its bones
// by body region with their lengths, and its mesh and material counts; with
// --measure, its body measures as its skeleton poses it; with --gltf, exports the
// character as a binary glTF file.
#include <Kelvo/Paths.h>
#include <Morvex/FigureMeasurement.h>
#include <Morvex/GltfExporter.h>
#include <Ostrel/DescriptionFiles.h>
#include <Ostrel/SkeletonValidator.h>
#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace
{
   const char* const USAGE =
      "Usage: ZembrinInfo [CHARACTER.xml]\n"
      "       ZembrinInfo --measure [--json] CHARACTER.xml\n"
      "       ZembrinInfo --gltf OUT.glb [--scale FACTOR] [--with-animations] CHARACTER.xml\n"
      "  --measure          body measures of the figure as its skeleton poses it (metres)\n"
      "  --json             the measures as one JSON object\n"
      "  --gltf             write the character as binary glTF 2.0 (y up, metres)\n"
      "  --scale            factor from the character's units to metres (default 1; 0.01 for centimetres)\n"
      "  --with-animations  also write the character's animations";

   const char* SkeletonKind(int type)
   {
      return type == Ostrel::SKELETON_RAMSIS ? "RAMSIS" : "KORIMO";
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

   /// The measures as a table in their units (metres to the millimetre);
   /// "-" where the character lacks the landmarks.
   void PrintMeasures(const Morvex::FigureMeasurement& measured)
   {
      for (int m = 0; m < Morvex::FigureMeasurement::MEASURE_COUNT; ++m)
      {
         const auto measure = static_cast<Morvex::FigureMeasurement::Measure>(m);
         const double value = measured.Get(measure);
         std::cout << std::left << std::setw(22) << Morvex::FigureMeasurement::GetLabel(measure);
         if (std::isnan(value))
         {
            std::cout << "-\n";
         }
         else
         {
            std::cout << std::right << std::setw(8) << std::fixed << std::setprecision(3) << value << " "
                      << Morvex::FigureMeasurement::GetUnit(measure) << "\n";
         }
      }
   }

   /// The measures as one JSON object in their units (metres to the
   /// micrometre, null where not measured).
   void PrintMeasuresAsJson(const Morvex::FigureMeasurement& measured)
   {
      std::cout << "{";
      for (int m = 0; m < Morvex::FigureMeasurement::MEASURE_COUNT; ++m)
      {
         const auto measure = static_cast<Morvex::FigureMeasurement::Measure>(m);
         const double value = measured.Get(measure);
         std::cout << (m == 0 ? "" : ", ") << "\"" << Morvex::FigureMeasurement::GetKey(measure) << "\": ";
         if (std::isnan(value))
         {
            std::cout << "null";
         }
         else
         {
            std::cout << std::fixed << std::setprecision(6) << value;
         }
      }
      std::cout << "}" << std::endl;
   }

   struct Request
   {
      bool measure = false;
      bool json = false;
      std::string gltf;
      float scale = 1.0f;
      bool withAnimations = false;
      std::string file;
   };

   /// Reads the value of an option that takes one; false when it is missing or
   /// (for --scale) not a positive finite number.
   bool ReadOptionValue(const std::string& option, int& i, int argc, char** argv, Request& request)
   {
      if (i + 1 >= argc)
      {
         return false;
      }
      const std::string value = argv[++i];
      if (option == "--gltf")
      {
         request.gltf = value;
         return !value.empty();
      }
      char* end = nullptr;
      request.scale = std::strtof(value.c_str(), &end);
      return !value.empty() && *end == '\0' && std::isfinite(request.scale) && request.scale > 0.0f;
   }

   /// False for a command line that is not one of the two forms of USAGE.
   bool ParseArguments(int argc, char** argv, Request& request)
   {
      std::vector<std::string> files;
      for (int i = 1; i < argc; ++i)
      {
         const std::string argument = argv[i];
         if (argument == "--measure")
         {
            request.measure = true;
         }
         else if (argument == "--json")
         {
            request.json = true;
         }
         else if (argument == "--with-animations")
         {
            request.withAnimations = true;
         }
         else if (argument == "--gltf" || argument == "--scale")
         {
            if (!ReadOptionValue(argument, i, argc, argv, request))
            {
               return false;
            }
         }
         else if (!argument.empty() && argument[0] == '-')
         {
            return false;
         }
         else
         {
            files.push_back(argument);
         }
      }
      const bool exporting = !request.gltf.empty();
      if (files.size() > 1 || (request.json && !request.measure) || (request.measure && files.empty()) ||
          (exporting && (files.empty() || request.measure)))
      {
         return false;
      }
      request.file = files.empty() ? Kelvo::GetTargetModelPath() : files.front();
      return true;
   }

   /// The database logs why a character could not be loaded; it never throws.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> Load(const std::string& file)
   {
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(file);
      if (!model.valid())
      {
         std::cerr << "Could not load " << file << " (see the log file)." << std::endl;
      }
      return model;
   }

   int ExportGltf(const dtAnim::Cal3DModelWrapper& model, const Request& request)
   {
      std::string message;
      if (!Morvex::GltfExporter::ExportModel(&model, request.gltf, request.scale, message, request.withAnimations))
      {
         std::cerr << message << std::endl;
         return 1;
      }
      std::cout << "Exported " << request.gltf << std::endl;
      return 0;
   }
}

int main(int argc, char** argv)
{
   Kelvo::SetGlobalPaths();
   Request request;
   if (!ParseArguments(argc, argv, request))
   {
      std::cerr << USAGE << std::endl;
      return 2;
   }
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = Load(request.file);
   if (!model.valid())
   {
      return 1;
   }
   if (!request.gltf.empty())
   {
      return ExportGltf(*model, request);
   }

   CalCoreModel* core = model->GetCalCoreModel();
   Ostrel::SkeletonValidator* validator = Ostrel::SkeletonValidator::GetInstance();
   const bool known = validator->ValidateSkeletonModel(core->getCoreSkeleton());
   if (request.measure)
   {
      if (!known)
      {
         std::cerr << "The skeleton of " << request.file
                   << " is neither RAMSIS nor KORIMO: its landmarks are unknown." << std::endl;
         return 2;
      }
      // The character is its own reference: the seam gap is what its skeleton
      // opens between vertices stored on one point.
      const Morvex::FigureMeasurement measured(model.get(), model.get());
      if (request.json)
      {
         PrintMeasuresAsJson(measured);
      }
      else
      {
         std::cout << "Character: " << request.file << "\n";
         PrintMeasures(measured);
      }
      return 0;
   }

   std::cout << "Character: " << request.file << "\n";
   std::cout << "Meshes: " << core->getCoreMeshCount() << ", materials: " << core->getCoreMaterialCount()
             << ", bones: " << core->getCoreSkeleton()->getVectorCoreBone().size() << "\n";
   if (!known)
   {
      std::cout << "Skeleton: unknown (neither RAMSIS nor KORIMO)" << std::endl;
      return 2;
   }
   std::cout << "Skeleton: " << SkeletonKind(validator->GetSkeletonType()) << "\n";
   PrintRegions(validator->GetBoneGroupMap());
   return 0;
}
