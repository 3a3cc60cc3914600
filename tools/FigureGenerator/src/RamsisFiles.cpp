/*
 * Writes three plain-text data files from a HumanFigure: a body export listing joints, skin points
 * and per-segment masses, a bone description built from a fixed reference figure, and a list of
 * skin faces grouped by segment. Each writer opens its file through OpenDataFile and finishes with
 * CloseDataFile, so a failure to create or write the file surfaces as std::runtime_error. All
 * numbers pass through FormatFixed, which gives a fixed number of decimals and never a signed
 * zero.
 */
#include <Figure/DataWriter.h>

#include "OutputFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace Figure
{
   namespace
   {
      std::string Coordinates(const osg::Vec3d& position)
      {
         return FormatFixed(position.x(), 3) + " " + FormatFixed(position.y(), 3) + " " + FormatFixed(position.z(), 3);
      }

      int Depth(const HumanFigure& figure, const Bone& bone)
      {
         // Recurses through parent names up to the bone with an empty parent, which has depth 0; a
         // bone whose parent is that root has depth 1.
         return bone.parent.empty() ? 0 : 1 + Depth(figure, figure.GetBones()[figure.SegmentIndex(bone.parent)]);
      }

      /// Segment masses in units of 0.1 g, rounded, the pelvis taking the
      /// rounding remainder so that they add up to the body mass exactly.
      std::vector<long> SegmentMasses(const HumanFigure& figure)
      {
         // Body mass in kg times 10000 gives units of 0.1 g, so a 75.0 kg figure has a total of
         // 750000.
         const long total = std::lround(figure.GetParameters().mass * 10000.0);
         std::vector<long> masses;
         long sum = 0;
         for (const Bone& bone : figure.GetBones())
         {
            // Each share is rounded on its own, so the sum can miss the total by a few units;
            // masses stay in GetBones order.
            masses.push_back(std::lround(bone.massFraction * figure.GetParameters().mass * 10000.0));
            sum += masses.back();
         }
         // If the rounded shares of that 75 kg figure add up to 749998, the segment named BEC gets
         // 2 more units.
         masses[figure.SegmentIndex("BEC")] += total - sum;
         return masses;
      }
   }

   std::string FormatFixed(double value, int decimals)
   {
      char text[64];
      std::snprintf(text, sizeof(text), "%.*f", decimals, value);
      std::string result = text;
      // A value that rounds to zero, such as -0.0004 with 3 decimals, prints as "-0.000"; dropping
      // the sign writes "0.000".
      if (result[0] == '-' && result.find_first_not_of("-0.") == std::string::npos)
      {
         result.erase(0, 1);
      }
      return result;
   }

   std::ofstream OpenDataFile(const std::string& path)
   {
      std::ofstream file(path, std::ios::binary);
      if (!file)
      {
         throw std::runtime_error("cannot write " + path);
      }
      return file;
   }

   void CloseDataFile(std::ofstream& file, const std::string& path)
   {
      file.close();
      // Failure flags set by earlier writes stay set through close, so this single check also
      // covers every write to the file.
      if (!file)
      {
         throw std::runtime_error("writing " + path + " failed");
      }
   }

   void WriteExport(const HumanFigure& figure, const std::string& manikin, const std::string& path)
   {
      const FigureParameters& parameters = figure.GetParameters();
      std::ofstream file = OpenDataFile(path);
      file << "RAMSIS body export (FigureGenerator)\n";
      file << "MANIKIN " << manikin << "\n";
      file << "HEIGHT " << FormatFixed(parameters.height, 1) << " MASS " << FormatFixed(parameters.mass, 1)
           << " GIRTH " << FormatFixed(EffectiveGirth(parameters), 3) << " DETAIL " << parameters.detail
           << " UNITS mm\n";
      file << "SECTION JOINTS\n";
      for (const Bone& bone : figure.GetBones())
      {
         // Each joint line gives a J_ prefixed id, the bone name and the joint position with three
         // decimals.
         file << "J_" << bone.name << " " << bone.name << " " << Coordinates(bone.joint) << "\n";
      }
      file << "ENDSECTION JOINTS\n";
      file << "SECTION SKIN_POINTS\n";
      for (const SkinPoint& point : figure.GetSkin().GetPoints())
      {
         file << point.name << " " << Coordinates(point.position) << "\n";
      }
      file << "ENDSECTION SKIN_POINTS\n";
      file << "SECTION MASS\n";
      file << "No Segment Mass[kg]\n";
      // The rows below list these masses in bone order, so row i names the bone at the same index.
      const std::vector<long> masses = SegmentMasses(figure);
      for (std::size_t i = 0; i < masses.size(); ++i)
      {
         // Rows count from 1; dividing by 10000 turns 0.1 g units back into kg, and four decimals
         // show them exactly, so the listed masses add up to the body mass rounded to 0.1 g.
         file << i + 1 << " " << figure.GetBones()[i].name << " " << FormatFixed(masses[i] / 10000.0, 4) << "\n";
      }
      file << "ENDSECTION MASS\n";
      CloseDataFile(file, path);
   }

   void WriteBoneDescription(const std::string& path)
   {
      // The numbers describe the reference adult, so that every export of this
      // topology shares the file.
      const HumanFigure reference(FigureParameters{1750.0, 75.0, 1.0, 1});
      std::ofstream file = OpenDataFile(path);
      file << "Bone Joint Side Parent MassShare LengthShare DegreesOfFreedom Depth\n";
      for (const Bone& bone : reference.GetBones())
      {
         // Length share is the joint-to-end distance over body height, so a 350 mm bone on the
         // 1750 mm reference gives 0.2000.
         const double length = (bone.end - bone.joint).length() / reference.GetParameters().height;
         file << bone.name << " J_" << bone.name << " " << bone.side << " "
              << (bone.parent.empty() ? std::string("None") : bone.parent) << " " << FormatFixed(bone.massFraction, 5)
              << " " << FormatFixed(length, 4) << " " << bone.degreesOfFreedom << " " << Depth(reference, bone) << "\n";
      }
      CloseDataFile(file, path);
   }

   void WriteFaceList(const HumanFigure& figure, const std::string& path)
   {
      const std::vector<SkinPoint>& points = figure.GetSkin().GetPoints();
      std::ofstream file = OpenDataFile(path);
      int number = 1;
      for (std::size_t s = 0; s < figure.GetBones().size(); ++s)
      {
         for (const SkinFace& face : figure.GetSegmentFaces()[s])
         {
            // Faces are numbered from 1 across all segments in bone order; each line names the
            // segment, then the vertices in the order a, c, b.
            file << "f" << number++ << " " << figure.GetBones()[s].name << " " << points[face.a].name << " v3 "
                 << points[face.c].name << " v2 " << points[face.b].name << "\n";
         }
      }
      CloseDataFile(file, path);
   }
}
