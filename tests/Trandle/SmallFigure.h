#ifndef TRANDLE_TESTS_SMALLFIGURE_H
#define TRANDLE_TESTS_SMALLFIGURE_H

// A three-bone figure written as a RAMSIS export with its bone description and
// face list, small enough to check the converter's output by hand.

#include "TestFiles.h"

#include <string>

namespace TrandleTest
{
   const std::string PYTHON = "/usr/bin/python3";

   const std::string SMALL_EXPORT = "RAMSIS export\n"
                                    "version 1\n"
                                    "figure small\n"
                                    "SECTION JOINTS\n"
                                    "J_BEC pt 10 20 30\n"
                                    "J_OLW pt 10 20 130\n"
                                    "J_KO pt 10 25 730\n"
                                    "ENDSECTION\n"
                                    "SECTION SKIN_POINTS\n"
                                    "BEC_a 0 0 0\n"
                                    "BEC_b 100 0 0\n"
                                    "BEC_c 0 100 0\n"
                                    "seam_d 0 0 100\n"
                                    "OLW_e 100 0 100\n"
                                    "KO_f 0 0 700\n"
                                    "KO_g 100 0 700\n"
                                    "ENDSECTION\n"
                                    "SECTION MASS\n"
                                    "BEC 10.0\n"
                                    "ENDSECTION\n";

   const std::string SMALL_BONES = "name joint kind parent a b c d\n"
                                   "BEC J_BEC s None 0 0 0 0\n"
                                   "OLW J_OLW s BEC 0 0 0 0\n"
                                   "KO J_KO s OLW 0 0 0 0\n";

   // Vertex names are tokens 3, 7 and 5. The seam point seam_d carries no bone
   // name, so it joins every mesh whose faces use it; face 2 names BEC and OLW
   // points and lands in both meshes; the last face names a point the export
   // lacks and is dropped.
   const std::string SMALL_FACES = "f 0 BEC_a x BEC_c x BEC_b\n"
                                   "f 1 BEC_a x seam_d x BEC_b\n"
                                   "f 2 OLW_e x BEC_b x seam_d\n"
                                   "f 3 KO_f x seam_d x KO_g\n"
                                   "f 4 KO_f x missing x KO_g\n";

   /// The three input files of the small figure in a folder, plus an output
   /// folder with matrixUtils.py, where the script goes.
   struct SmallFigure
   {
      explicit SmallFigure(const std::string& folder)
         : exportFile(folder + "/small.exp")
         , bonesFile(folder + "/HSBonesDescription.txt")
         , facesFile(folder + "/HSFaces.txt")
         , outputDir(folder + "/out/")
         , skeletonFile(outputDir + "Skeleton.xsf")
         , scriptFile(outputDir + "MainAppExt.py")
      {
         std::filesystem::create_directories(outputDir);
         ZembrinTest::WriteText(exportFile, SMALL_EXPORT);
         ZembrinTest::WriteText(bonesFile, SMALL_BONES);
         ZembrinTest::WriteText(facesFile, SMALL_FACES);
         std::filesystem::copy_file(std::string(ZEMBRIN_SOURCE_DIR) + "/zembrin_data/python_source/matrixUtils.py",
                                    outputDir + "matrixUtils.py");
      }

      /// The seven converter parameters.
      std::vector<std::string> Parameters() const
      {
         return {exportFile, skeletonFile, outputDir, scriptFile, PYTHON, bonesFile, facesFile};
      }

      std::string exportFile;
      std::string bonesFile;
      std::string facesFile;
      std::string outputDir;
      std::string skeletonFile;
      std::string scriptFile;
   };
}

#endif
