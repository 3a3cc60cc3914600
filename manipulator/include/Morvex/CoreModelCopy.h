#ifndef MORVEX_COREMODELCOPY_H
#define MORVEX_COREMODELCOPY_H

#include <memory>

class CalCoreModel;

namespace Morvex
{
   /// A deep copy of a core model: skeleton, meshes (submeshes with their
   /// vertices, influences, faces, texture coordinates, tangents, springs and
   /// morph targets) and materials are new objects, so nothing done to the copy
   /// reaches the original or the other way round. The name maps of meshes,
   /// materials and bones and the thread assignments of every material set are
   /// carried over. Animations are shared: no operation of this library changes an
   /// existing one. Morph animations, which no loader of ours reads, are not
   /// carried over.
   std::shared_ptr<CalCoreModel> CopyCoreModel(CalCoreModel& model);
}

#endif
