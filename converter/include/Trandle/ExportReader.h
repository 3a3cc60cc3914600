#ifndef TRANDLE_EXPORTREADER_H
#define TRANDLE_EXPORTREADER_H

#include <Trandle/Records.h>

#include <istream>
#include <string>

namespace Trandle
{
   /// Reads the joints and skin points of a RAMSIS export. Problems are written
   /// to standard output naming the file and the item; false when the file
   /// cannot be opened or holds no skin point.
   bool ReadExport(const std::string& path, RamsisExport& data);

   /// The joint section of an export stream whose four header lines were read:
   /// five tokens per joint up to the first token containing "ENDSECTION". A
   /// repeated name replaces the earlier joint. A coordinate that is not a number
   /// ends the list with a message.
   void ReadJoints(std::istream& in, const std::string& path, std::map<std::string, Joint>& joints);

   /// Skips to the line beginning with "SECTION SKIN_POINTS" and reads four
   /// tokens per point up to the token "ENDSECTION".
   void ReadSkinPoints(std::istream& in, const std::string& path, std::vector<SkinPoint>& points);

   /// Reads the bone description and places every bone at its joint. Rejects,
   /// with a message naming the file and the bone, a description without bones, a
   /// joint missing from the export, a parent that is not an earlier bone and a
   /// name the skeleton script cannot use as a variable.
   bool ReadBones(const std::string& path, const std::map<std::string, Joint>& joints, std::vector<Bone>& bones);

   /// Every bone's translation relative to its parent (a root keeps its absolute
   /// position). Parents precede their children in the list.
   void ComputeRelativeTranslations(std::vector<Bone>& bones);

   /// True when the skeleton script can use the name as a python variable of its
   /// own: an identifier, no keyword, none of the script's own names.
   bool IsUsableBoneName(const std::string& name);

   /// Reads the face list: seven tokens per face, vertex names from tokens 3, 7
   /// and 5. False, with a message, when the file cannot be opened.
   bool ReadFaces(const std::string& path, std::vector<Face>& faces);

   /// Finds each face's skin points exactly as a walk over the points in index
   /// order would (the rule is explained beside the implementation), and drops,
   /// with a message, every face whose three points are not all found.
   void ResolveFaces(std::vector<Face>& faces, const std::vector<SkinPoint>& points);
}

#endif
