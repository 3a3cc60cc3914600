#ifndef CAL3DIO_PARTRULES_H
#define CAL3DIO_PARTRULES_H

// What the checks of binary and XML parts share.

#include <Cal3DIO/PartFileCheck.h>

#include <string>

namespace Cal3DIO
{
   /// Cal3D reads file versions from this one on.
   const int EARLIEST_VERSION = 699;
   /// Cal3D makes one coordinate array per texture coordinate set, even for a
   /// submesh without vertices; real files carry a handful.
   const int MAX_TEXTURE_SETS = 16;

   const std::string COLLAPSE_PROBLEM = "a level-of-detail collapse onto a vertex that does not exist";
   const std::string SPRING_PROBLEM = "a spring on a vertex that does not exist";

   /// The reason a skeleton of count bones is refused.
   std::string TooManyBones(int count);

   /// Cal3D looks up a track's bone in the skeleton while it reads the track,
   /// and leaks the track when the bone or the keyframes are missing.
   std::string CheckTrackHead(int bone, int keyframes, int boneCount);

   /// The check of a binary part's bytes (an animation's against the boneCount
   /// bones of its skeleton): empty when Cal3D's loader may read them.
   std::string CheckBinaryData(const std::string& data, PartKind kind, int boneCount = 0);
}

#endif
