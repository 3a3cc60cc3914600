#include <Figure/DataWriter.h>

#include "OutputFile.h"

namespace Figure
{
   namespace
   {
      /// The RAMSIS bones that the joint-bone table leaves out: the converted
      /// meshes of these find their KORIMO bone by mesh name, and the two torso
      /// bones they stand for are placed from the upper torso when retargeting.
      bool PlacedFromUpperTorso(const Bone& bone)
      {
         return bone.name == "OLW" || bone.name == "UBW";
      }

      void WriteSection(std::ofstream& file, const std::string& section, const std::vector<std::string>& lines)
      {
         file << "SECTION " << section << "\n";
         for (const std::string& line : lines)
         {
            file << line << "\n";
         }
         file << "END SECTION " << section << "\n";
      }

      /// Region and name of every segment: the body regions of the bones, the
      /// mesh regions of the meshes.
      std::vector<std::string> Entries(const HumanFigure& figure, bool korimoBones, bool meshRegions)
      {
         std::vector<std::string> lines;
         for (const Bone& bone : figure.GetBones())
         {
            lines.push_back((meshRegions ? bone.meshRegion : bone.region) + " " + (korimoBones ? bone.korimo : bone.name));
         }
         return lines;
      }

      void WriteRegionFile(const std::string& path, const std::string& title, const std::vector<std::string>& bones,
                           const std::vector<std::string>& meshes)
      {
         std::ofstream file = OpenDataFile(path);
         file << title << "\n";
         WriteSection(file, "BODY REGION BONES", bones);
         file << "\n";
         WriteSection(file, "MESH REGION", meshes);
         CloseDataFile(file, path);
      }
   }

   void WriteDescriptionFiles(const HumanFigure& figure, const std::string& directory)
   {
      WriteRegionFile(directory + "/ramsis.dat", "RAMSIS skeleton: body regions of its bones and of its meshes",
                      Entries(figure, false, false), Entries(figure, false, true));

      // A converted character keeps the RAMSIS mesh names; the target character
      // has its own.
      std::vector<std::string> meshes = Entries(figure, false, true);
      for (const Bone& bone : figure.GetBones())
      {
         meshes.push_back(bone.meshRegion + " " + TargetMeshName(bone));
      }
      WriteRegionFile(directory + "/korimo.dat", "KORIMO skeleton: body regions of its bones and of its meshes",
                      Entries(figure, true, false), meshes);

      std::vector<std::string> equivalences;
      for (const Bone& bone : figure.GetBones())
      {
         equivalences.push_back(bone.korimo + "," + (PlacedFromUpperTorso(bone) ? std::string("\"\"") : bone.name));
      }
      const std::string path = directory + "/joint_bone.dat";
      std::ofstream file = OpenDataFile(path);
      file << "KORIMO bone, equivalent RAMSIS bone (\"\" where it has none)\n";
      WriteSection(file, "JOINT BONES EQUIVALENCE", equivalences);
      CloseDataFile(file, path);
   }
}
