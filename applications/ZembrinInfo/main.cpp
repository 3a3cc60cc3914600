// Prints what the system knows of a character file: its skeleton kind, its bones
// by body region with their lengths, and its mesh and material counts; or, with
// --measure, its body measures as its skeleton poses it.
#include <Kelvo/Paths.h>
#include <Morvex/FigureMeasurement.h>
#include <Ostrel/SkeletonValidator.h>
#include <dtAnim/cal3ddatabase.h>

#include <cal3d/cal3d.h>

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

namespace
{
   const char* const USAGE = "Usage: ZembrinInfo [CHARACTER.xml]\n"
                             "       ZembrinInfo --measure [--json] CHARACTER.xml";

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

   /// The measures as a table in metres, to the millimetre; "-" where the
   /// character lacks the landmarks.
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
            std::cout << std::right << std::setw(8) << std::fixed << std::setprecision(3) << value << " m\n";
         }
      }
   }

   /// The measures as one JSON object in metres (to the micrometre, null where
   /// not measured).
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
      std::string file;
   };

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
         else if (!argument.empty() && argument[0] == '-')
         {
            return false;
         }
         else
         {
            files.push_back(argument);
         }
      }
      if (files.size() > 1 || (request.json && !request.measure) || (request.measure && files.empty()))
      {
         return false;
      }
      request.file = files.empty() ? Kelvo::GetTargetModelPath() : files.front();
      return true;
   }

   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> Load(const std::string& file)
   {
      try
      {
         dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(file);
         if (!model.valid())
         {
            std::cerr << "Could not load " << file << " (see the log file)." << std::endl;
         }
         return model;
      }
      catch (const xercesc::SAXParseException& error)
      {
         char* message = xercesc::XMLString::transcode(error.getMessage());
         std::cerr << file << ":" << error.getLineNumber() << ": " << message << std::endl;
         xercesc::XMLString::release(&message);
         return nullptr;
      }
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
