#ifndef CAL3DIO_COREMODELCHECK_H
#define CAL3DIO_COREMODELCHECK_H

#include <string>

class CalCoreModel;

namespace Cal3DIO
{
   /// Checks a loaded core model before anything builds a model instance on it
   /// or works on it: at least one bone in a tree Cal3D can walk, meshes with
   /// submeshes and vertices, faces, springs, level-of-detail collapses and
   /// influences that name existing vertices and bones, animation tracks on
   /// existing bones, and finite numbers of a sane size.
   struct ModelProblem
   {
      std::string file;   ///< the part at fault
      std::string reason; ///< empty when the model is sound
   };

   /// The first problem found; the skeleton's file is given, as Cal3D does not keep it.
   /// Null parts (a model whose parts were removed) are passed over.
   ModelProblem CheckCoreModel(CalCoreModel& core, const std::string& skeletonFile);
}

#endif
