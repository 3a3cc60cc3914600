#ifndef FIGURE_DATAWRITER_H
#define FIGURE_DATAWRITER_H

#include <Figure/HumanFigure.h>

#include <string>

namespace Figure
{
   /// value rounded to the given number of decimals, never written as "-0".
   std::string FormatFixed(double value, int decimals);

   /// The RAMSIS export: four header lines, the joints, the skin points and the
   /// segment masses (kilograms, summing to the body mass).
   void WriteExport(const HumanFigure& figure, const std::string& manikin, const std::string& path);
   /// HSBonesDescription.txt: one line per segment (bone, joint, side, parent,
   /// mass share, length share of the reference adult, degrees of freedom, depth);
   /// the same for every figure.
   void WriteBoneDescription(const std::string& path);
   /// HSFaces.txt: seven tokens per face ("f<number>", segment, first point, "v3",
   /// third point, "v2", second point).
   void WriteFaceList(const HumanFigure& figure, const std::string& path);

   /// ramsis.dat, korimo.dat and joint_bone.dat into the directory.
   void WriteDescriptionFiles(const HumanFigure& figure, const std::string& directory);
   /// The KORIMO target character: avatar.xml with its Cal3D skeleton, one mesh
   /// per body segment and one material, into the directory.
   void WriteTargetCharacter(const HumanFigure& figure, const std::string& directory);

   /// Name of the KORIMO target's mesh for a segment ("LeftWristSkin" for "HAL").
   std::string TargetMeshName(const Bone& bone);

   /// An export with its two support files, into the directory.
   void WriteExportWithSupportFiles(const FigureParameters& parameters, const std::string& manikin,
                                    const std::string& directory);
   /// The shipped data set (model_description, retarget_model, ramsis_exp with
   /// the samples "Adult175" and "Adult190", python_source) under root.
   void WriteDataSet(const std::string& root);

   /// Sample exports of the data set: name, height (mm), mass (kg).
   struct Sample
   {
      const char* name;
      double height;
      double mass;
   };
   extern const Sample DATA_SET_SAMPLES[2];
}

#endif
