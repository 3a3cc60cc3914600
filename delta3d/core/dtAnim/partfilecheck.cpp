/*
 * Checks a Cal3D skeleton, mesh, material or animation part file before Cal3D reads it, and
 * returns the first problem as a sentence, or an empty string when none is found. The file ending
 * picks the path: XSF, XMF, XRF and XAF files are parsed into an Element tree and walked with
 * ChildCursor; any other file is read whole and walked with ByteReader as the binary format. Both
 * paths share CheckBoneHierarchy, CheckFace and CheckTrackHead and the same messages, so a problem
 * reads alike in either format. Animations are checked against the bone count the caller passes.
 */
#include <dtAnim/partfilecheck.h>

#include <dtUtil/fileutils.h>
#include <dtUtil/xmlreader.h>

#include <xercesc/sax2/Attributes.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale>
#include <map>
#include <sstream>

namespace dtAnim
{
   namespace
   {
      // Cal3D reads file versions 699 to 1100 (its own version).
      const int EARLIEST_VERSION = 699;
      const int LATEST_VERSION = 1100;
      // Cal3D makes one coordinate array per texture coordinate set, even for a
      // submesh without vertices; real files carry a handful.
      const int MAX_TEXTURE_SETS = 16;

      // Cal3D's binary ints and floats take four bytes each in the file, whatever the host's own
      // sizes are.
      const std::size_t INT_SIZE = 4;
      const std::size_t FLOAT_SIZE = 4;

      std::string Upper(std::string text)
      {
         // The cast to unsigned char keeps toupper's argument in range for bytes above 127.
         std::transform(text.begin(), text.end(), text.begin(),
                        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
         return text;
      }

      std::string TooManyBones(int count)
      {
         return "a skeleton of " + std::to_string(count) + " bones, more than the " + std::to_string(MAX_BONES) +
                " that 16-bit joint indices (glTF's) can name";
      }

      /// Walks a binary part file as Cal3D's reader does, never past its end.
      class ByteReader
      {
      public:
         // Only a reference to the data is kept, so the string must outlive the reader; reading
         // starts at byte 0.
         explicit ByteReader(const std::string& data) : mData(data) {}

         // mPos never passes the size, so this never wraps below zero.
         std::size_t Remaining() const { return mData.size() - mPos; }

         bool Skip(std::size_t bytes)
         {
            // A failed skip leaves the position where it was, though callers stop at the first
            // failure anyway.
            if (bytes > Remaining())
            {
               return false;
            }
            mPos += bytes;
            return true;
         }

         bool Int(int& value)
         {
            // On failure neither value nor position changes; on success the four bytes are taken
            // in the host's byte order.
            if (INT_SIZE > Remaining())
            {
               return false;
            }
            std::int32_t raw = 0;
            std::memcpy(&raw, mData.data() + mPos, INT_SIZE);
            mPos += INT_SIZE;
            value = raw;
            return true;
         }

         /// A count of items of itemSize bytes each that all fit in what is left.
         bool Count(int& count, std::size_t itemSize)
         {
            // Dividing instead of multiplying keeps count times itemSize from overflowing: with
            // 100 bytes left and 8-byte items, 12 passes and 13 fails. A negative count fails too,
            // after its four bytes are consumed.
            return Int(count) && count >= 0 && static_cast<std::size_t>(count) <= Remaining() / itemSize;
         }

         /// Cal3D's string: a length, then that many bytes, which it takes as a
         /// C string, so they must hold its terminating zero.
         bool String()
         {
            int length = 0;
            // A length of 0 fails, since no byte could hold the terminating zero.
            if (!Count(length, 1) || length == 0)
            {
               return false;
            }
            const char* text = mData.data() + mPos;
            // The position moves past the bytes even when they lack a zero; the result still
            // reports the failure.
            mPos += static_cast<std::size_t>(length);
            return std::memchr(text, '\0', static_cast<std::size_t>(length)) != nullptr;
         }

         bool Header(const char* magic)
         {
            int version = 0;
            // Exactly four bytes are compared, so the zero in a magic such as "CSF\0" must be in
            // the file too.
            if (Remaining() < 4 || mData.compare(0, 4, magic, 4) != 0)
            {
               return false;
            }
            // An absolute position, so this suits only a reader still at the start; the version
            // follows the magic.
            mPos = 4;
            return Int(version) && version >= EARLIEST_VERSION && version <= LATEST_VERSION;
         }

      private:
         const std::string& mData;
         std::size_t mPos = 0;
      };

      const std::string TRUNCATED = "the file ends early or its counts do not fit its size";
      const std::string COLLAPSE_PROBLEM = "a level-of-detail collapse onto a vertex that does not exist";
      const std::string SPRING_PROBLEM = "a spring on a vertex that does not exist";

      std::string CheckBinarySkeleton(ByteReader& in)
      {
         // After the header come the bone count and then, per bone, its name, its transforms, its
         // parent id and its child ids; the links are then judged by CheckBoneHierarchy.
         int boneCount = 0;
         if (!in.Header("CSF\0") || !in.Int(boneCount) || boneCount <= 0)
         {
            return "not a Cal3D skeleton file or one without bones";
         }
         // Checked before any bone is read, so a huge count fails at once without growing the
         // vector.
         if (boneCount > MAX_BONES)
         {
            return TooManyBones(boneCount);
         }
         std::vector<BoneLinks> bones;
         for (int id = 0; id < boneCount; ++id)
         {
            BoneLinks bone;
            int childCount = 0;
            // The 14 floats match the four transforms the XML form holds (3 + 4 + 3 + 4 numbers);
            // Count bounds the child ids by the bytes left.
            if (!in.String() || !in.Skip(14 * FLOAT_SIZE) || !in.Int(bone.parent) || !in.Count(childCount, INT_SIZE))
            {
               return "bone " + std::to_string(id) + ": " + TRUNCATED;
            }
            bone.children.resize(static_cast<std::size_t>(childCount));
            for (int& child : bone.children)
            {
               // Count has already made sure every child id fits in what is left, so these reads
               // cannot fail.
               in.Int(child);
            }
            bones.push_back(bone);
         }
         return CheckBoneHierarchy(bones);
      }

      /// The counts at the head of a binary submesh.
      struct SubmeshCounts
      {
         int material = 0, vertices = 0, faces = 0, lodSteps = 0, springs = 0, textureSets = 0;
      };

      std::string CheckBinaryVertices(ByteReader& in, const SubmeshCounts& counts)
      {
         // Per vertex: six floats matching POS and NORM, the collapse id, an int matching
         // COLLAPSECOUNT, two floats per texture set, the influences (a bone id and a weight each)
         // and a float matching PHYSIQUE when the submesh has springs.
         for (int vertex = 0; vertex < counts.vertices; ++vertex)
         {
            int collapseId = 0, influences = 0;
            const std::string where = "vertex " + std::to_string(vertex) + ": ";
            if (!in.Skip(6 * FLOAT_SIZE) || !in.Int(collapseId) ||
                !in.Skip(INT_SIZE + counts.textureSets * 2 * FLOAT_SIZE) ||
                !in.Count(influences, INT_SIZE + FLOAT_SIZE) || !in.Skip(influences * (INT_SIZE + FLOAT_SIZE)) ||
                !in.Skip(counts.springs > 0 ? FLOAT_SIZE : 0))
            {
               return where + TRUNCATED;
            }
            // -1 passes, as does any id of a vertex in this submesh: with 10 vertices, -1 to 9
            // pass and 10 fails.
            if (collapseId < -1 || collapseId >= counts.vertices)
            {
               return where + COLLAPSE_PROBLEM;
            }
         }
         return std::string();
      }

      std::string CheckBinarySpringsAndFaces(ByteReader& in, const SubmeshCounts& counts)
      {
         // Springs come before faces in the file; each has two vertex ids and two floats.
         for (int spring = 0; spring < counts.springs; ++spring)
         {
            int ends[2] = {0, 0};
            if (!in.Int(ends[0]) || !in.Int(ends[1]) || !in.Skip(2 * FLOAT_SIZE))
            {
               return TRUNCATED;
            }
            // Both ends must name a vertex of this submesh, from 0 to vertices - 1.
            if (ends[0] < 0 || ends[0] >= counts.vertices || ends[1] < 0 || ends[1] >= counts.vertices)
            {
               return SPRING_PROBLEM;
            }
         }
         for (int face = 0; face < counts.faces; ++face)
         {
            int ids[3] = {0, 0, 0};
            // A face is three vertex ids, bounded below by CheckFace just as in the XML form.
            if (!in.Int(ids[0]) || !in.Int(ids[1]) || !in.Int(ids[2]))
            {
               return TRUNCATED;
            }
            const std::string problem = CheckFace(ids, counts.vertices);
            if (!problem.empty())
            {
               return problem;
            }
         }
         return std::string();
      }

      std::string CheckBinarySubmesh(ByteReader& in)
      {
         SubmeshCounts counts;
         // The six counts in their file order; material and lodSteps are read only to get past
         // them.
         if (!in.Int(counts.material) || !in.Int(counts.vertices) || !in.Int(counts.faces) || !in.Int(counts.lodSteps) ||
             !in.Int(counts.springs) || !in.Int(counts.textureSets))
         {
            return TRUNCATED;
         }
         // Only the counts that drive reading must be non-negative; textureSets is capped because
         // the size of every vertex grows with it.
         if (counts.vertices < 0 || counts.faces < 0 || counts.lodSteps < 0 || counts.springs < 0 ||
             counts.textureSets < 0 || counts.textureSets > MAX_TEXTURE_SETS)
         {
            return "negative or impossible counts";
         }
         // Cal3D reserves room for every count before it reads an item.
         const std::size_t vertexSize = 6 * FLOAT_SIZE + 3 * INT_SIZE + counts.textureSets * 2 * FLOAT_SIZE +
                                        (counts.springs > 0 ? FLOAT_SIZE : 0);
         // Each count is checked alone against the bytes left, which keeps every reservation
         // within the file's size.
         if (static_cast<std::size_t>(counts.vertices) > in.Remaining() / vertexSize ||
             static_cast<std::size_t>(counts.faces) > in.Remaining() / (3 * INT_SIZE) ||
             static_cast<std::size_t>(counts.springs) > in.Remaining() / (2 * INT_SIZE + 2 * FLOAT_SIZE))
         {
            return TRUNCATED;
         }
         const std::string problem = CheckBinaryVertices(in, counts);
         // Springs and faces are walked only once every vertex has passed; the first problem found
         // is returned.
         return problem.empty() ? CheckBinarySpringsAndFaces(in, counts) : problem;
      }

      std::string CheckBinaryMesh(ByteReader& in)
      {
         int submeshCount = 0;
         // The header must say CMF and a known version before the submesh count is read.
         if (!in.Header("CMF\0") || !in.Int(submeshCount))
         {
            return "not a Cal3D mesh file";
         }
         for (int submesh = 0; submesh < submeshCount; ++submesh)
         {
            const std::string problem = CheckBinarySubmesh(in);
            if (!problem.empty())
            {
               // The submesh index is prefixed so the message names the failing submesh.
               return "submesh " + std::to_string(submesh) + ": " + problem;
            }
         }
         return std::string();
      }

      std::string CheckBinaryMaterial(ByteReader& in)
      {
         int mapCount = 0;
         // After the header come three 4-byte colours, matching AMBIENT, DIFFUSE and SPECULAR, and
         // a shininess float; each map takes at least a length and one byte, which bounds the map
         // count.
         if (!in.Header("CRF\0") || !in.Skip(3 * 4 + FLOAT_SIZE) || !in.Count(mapCount, INT_SIZE + 1))
         {
            return "not a Cal3D material file or " + TRUNCATED;
         }
         for (int map = 0; map < mapCount; ++map)
         {
            // Each map is one Cal3D string, so its bytes must hold a zero.
            if (!in.String())
            {
               return "map " + std::to_string(map) + ": " + TRUNCATED;
            }
         }
         return std::string();
      }

      /// Cal3D looks up a track's bone in the skeleton while it reads the
      /// track, and leaks the track when the bone or the keyframes are missing.
      std::string CheckTrackHead(int bone, int keyframes, int boneCount)
      {
         if (bone < 0 || bone >= boneCount)
         {
            return "a track on bone id " + std::to_string(bone) + ", which does not exist";
         }
         // Zero keyframes fail; a negative count never arrives, as both callers reject it first.
         return keyframes > 0 ? std::string() : "a track without keyframes";
      }

      std::string CheckBinaryAnimation(ByteReader& in, int boneCount)
      {
         // A keyframe's 8 floats match the XML keyframe's TIME, three TRANSLATION and four
         // ROTATION numbers.
         const std::size_t keyframeSize = 8 * FLOAT_SIZE;
         int trackCount = 0;
         // The float after the header matches the XML DURATION; each track takes at least two
         // ints, which bounds the track count.
         if (!in.Header("CAF\0") || !in.Skip(FLOAT_SIZE) || !in.Count(trackCount, 2 * INT_SIZE))
         {
            return "not a Cal3D animation file or " + TRUNCATED;
         }
         for (int track = 0; track < trackCount; ++track)
         {
            int bone = 0, keyframes = 0;
            // Keyframes are skipped whole; only the track's bone and keyframe count are judged.
            if (!in.Int(bone) || !in.Count(keyframes, keyframeSize) || !in.Skip(keyframes * keyframeSize))
            {
               return "track " + std::to_string(track) + ": " + TRUNCATED;
            }
            const std::string problem = CheckTrackHead(bone, keyframes, boneCount);
            if (!problem.empty())
            {
               return "track " + std::to_string(track) + ": " + problem;
            }
         }
         return std::string();
      }

      /// One element of an XML part file: its name in capitals (Cal3D compares
      /// names without regard to case), its attributes and whether it holds text.
      struct Element
      {
         // Upper-cased when read; attribute names keep their case, so lookups use them as written.
         std::string name;
         std::map<std::string, std::string> attributes;
         // Every run of character data that arrived while this element was the innermost open one,
         // joined in order.
         std::string text;
         std::vector<Element> children;
      };

      class ElementTreeHandler : public dtUtil::XmlHandler
      {
      public:
         // A nameless holder whose children are the top-level elements of the parsed text.
         Element root;

         void characters(const XMLCh* const text, const XMLSize_t length) override
         {
            // Text outside every element has nowhere to go and is dropped.
            if (!mOpen.empty())
            {
               // SAX may hand one text over in several calls, so runs are appended rather than
               // assigned.
               mOpen.back()->text += dtUtil::ToUtf8(std::basic_string<XMLCh>(text, text + length).c_str());
            }
         }

      protected:
         void StartElement(const XMLCh*, const XMLCh* qName, const xercesc::Attributes& attributes) override
         {
            // An element opened with nothing open becomes a child of root.
            Element& parent = mOpen.empty() ? root : *mOpen.back();
            parent.children.emplace_back();
            Element& element = parent.children.back();
            element.name = Upper(dtUtil::ToUtf8(qName));
            for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            {
               element.attributes[dtUtil::ToUtf8(attributes.getQName(i))] = dtUtil::ToUtf8(attributes.getValue(i));
            }
            // mOpen points into children vectors: the new element is last in its parent's vector,
            // which grows no more until it closes, and each open ancestor sits in a vector that
            // does not grow while it is open, so every pointer here stays valid.
            mOpen.push_back(&element);
         }

         // The parser pairs each end with a start, so the innermost open element is the one
         // closing.
         void EndElement() override { mOpen.pop_back(); }

      private:
         std::vector<Element*> mOpen;
      };

      bool HasText(const Element& element)
      {
         // A leaf with at least one character other than blanks, tabs and line ends.
         return element.children.empty() && element.text.find_first_not_of(" \t\r\n") != std::string::npos;
      }

      /// Cal3D reads the numbers of a value with a stream and keeps whatever a
      /// failed read leaves behind, so each value must hold its numbers, finite.
      bool HoldsNumbers(const std::string& text, int count)
      {
         std::istringstream in(text);
         // The classic locale makes "." the decimal point wherever the program runs.
         in.imbue(std::locale::classic());
         double number = 0.0;
         // Only the first count numbers are read and any text after them is ignored; with count 0
         // the result is always true. "1 2 3" holds 3 numbers, "1 2" does not.
         for (int i = 0; i < count; ++i)
         {
            if (!(in >> number) || !std::isfinite(number))
            {
               return false;
            }
         }
         return true;
      }

      /// How many numbers the value elements hold; 0 for those Cal3D reads as text.
      int NumbersIn(const std::string& name)
      {
         // Names not listed, such as PARENTID, CHILDID and MAP, give 0: their text is only
         // required to be non-blank, and ids are read by ReadIds.
         static const std::map<std::string, int> COUNTS = {
            {"TRANSLATION", 3}, {"ROTATION", 4}, {"LOCALTRANSLATION", 3}, {"LOCALROTATION", 4}, {"POS", 3},
            {"NORM", 3}, {"COLOR", 3}, {"TEXCOORD", 2}, {"INFLUENCE", 1}, {"PHYSIQUE", 1}, {"COLLAPSEID", 1},
            {"COLLAPSECOUNT", 1}, {"AMBIENT", 4}, {"DIFFUSE", 4}, {"SPECULAR", 4}, {"SHININESS", 1}};
         const auto count = COUNTS.find(name);
         return count == COUNTS.end() ? 0 : count->second;
      }

      /// A decimal count attribute: present, digits only and small enough for int.
      bool CountAttribute(const Element& element, const std::string& name, int& count)
      {
         const auto attribute = element.attributes.find(name);
         // At most nine digits keeps the value below 1,000,000,000, within int; an empty value, a
         // sign or a blank fails, so a count is never negative.
         if (attribute == element.attributes.end() || attribute->second.empty() || attribute->second.size() > 9 ||
             attribute->second.find_first_not_of("0123456789") != std::string::npos)
         {
            return false;
         }
         // stoi cannot throw here, given the checks above.
         count = std::stoi(attribute->second);
         return true;
      }

      /// Walks an element's children in order, as Cal3D's XML reader does.
      class ChildCursor
      {
      public:
         // Only a reference is kept, so the element must outlive the cursor; the cursor starts at
         // the first child.
         explicit ChildCursor(const Element& element) : mElement(element) {}

         bool AtEnd() const { return mNext == mElement.children.size(); }

         bool Is(const std::string& name) const { return !AtEnd() && mElement.children[mNext].name == name; }

         /// The next child when it has the name (and text, when asked); null otherwise.
         const Element* Take(const std::string& name, bool needsText)
         {
            // Nothing advances on failure, so a caller can try another name at the same place;
            // with needsText, the child must be a non-blank leaf holding the numbers NumbersIn
            // gives.
            if (!Is(name) || (needsText && (!HasText(mElement.children[mNext]) ||
                                            !HoldsNumbers(mElement.children[mNext].text, NumbersIn(name)))))
            {
               return nullptr;
            }
            return &mElement.children[mNext++];
         }

         bool TakeTexts(const std::initializer_list<const char*>& names)
         {
            // The names are taken in the order given; on a failure the ones before it stay taken.
            for (const char* name : names)
            {
               if (Take(name, true) == nullptr)
               {
                  return false;
               }
            }
            return true;
         }

      private:
         const Element& mElement;
         std::size_t mNext = 0;
      };

      /// A decimal integer that fits int: an optional '-' and up to nine digits.
      bool IsDecimalInt(const std::string& token)
      {
         // An empty token gives 0 digits and fails. "-12" has 2 digits, checked from index 1; "-"
         // has none and fails.
         const std::size_t digits = token.size() - (token[0] == '-' ? 1 : 0);
         return digits > 0 && digits <= 9 && token.find_first_not_of("0123456789", token.size() - digits) == std::string::npos;
      }

      /// Exactly count blank-separated decimal integers. Cal3D reads ids with
      /// atoi or a stream, which take "five" for 0 and "2x" for 2.
      bool ReadIds(const std::string& text, int count, int* ids)
      {
         std::istringstream in(text);
         std::string token;
         for (int i = 0; i < count; ++i)
         {
            // Example with count 1: "7" gives 7, "7x" fails, "7 8" fails on the extra token.
            if (!(in >> token) || !IsDecimalInt(token))
            {
               return false;
            }
            // Nine digits at most fit int, so stoi cannot throw here.
            ids[i] = std::stoi(token);
         }
         // Any token after the last id fails the read.
         return !(in >> token);
      }

      std::string CheckXmlBone(const Element& bone, int id, BoneLinks& links)
      {
         const std::string where = "bone " + std::to_string(id) + ": ";
         ChildCursor cursor(bone);
         // The NAME attribute must be present; its value is not read.
         if (bone.name != "BONE" || bone.attributes.count("NAME") == 0)
         {
            return where + "a BONE element with a NAME is expected";
         }
         // The four transforms come first and in this order, each with its numbers.
         if (!cursor.TakeTexts({"TRANSLATION", "ROTATION", "LOCALTRANSLATION", "LOCALROTATION"}))
         {
            return where + "translation or rotation missing or not numbers";
         }
         const Element* parent = cursor.Take("PARENTID", true);
         // PARENTID must hold exactly one whole number; its range is judged later by
         // CheckBoneHierarchy.
         if (parent == nullptr || !ReadIds(parent->text, 1, &links.parent))
         {
            return where + "parent id missing or not a whole number";
         }
         // Any number of CHILDID elements follow, none included; each id is appended to the links
         // before it is read.
         while (const Element* child = cursor.Take("CHILDID", true))
         {
            links.children.emplace_back();
            if (!ReadIds(child->text, 1, &links.children.back()))
            {
               return where + "child id is not a number";
            }
         }
         return cursor.AtEnd() ? std::string() : where + "unexpected elements after the child ids";
      }

      std::string CheckXmlSkeleton(const Element& skeleton)
      {
         // Checked before the vector is made, so a huge skeleton fails without allocating.
         if (skeleton.children.size() > static_cast<std::size_t>(MAX_BONES))
         {
            return TooManyBones(static_cast<int>(skeleton.children.size()));
         }
         // A bone's id is its position among the skeleton's children.
         std::vector<BoneLinks> bones(skeleton.children.size());
         if (bones.empty())
         {
            return "a skeleton without bones";
         }
         for (std::size_t id = 0; id < bones.size(); ++id)
         {
            const std::string problem = CheckXmlBone(skeleton.children[id], static_cast<int>(id), bones[id]);
            if (!problem.empty())
            {
               return problem;
            }
         }
         return CheckBoneHierarchy(bones);
      }

      bool IdsInRange(const std::string& text, int count, int low, int high)
      {
         int ids[2] = {0, 0};
         // count must be 1 or 2, the size of ids; low is inclusive and high exclusive.
         return ReadIds(text, count, ids) && std::all_of(ids, ids + count, [low, high](int id) {
                   return id >= low && id < high;
                });
      }

      std::string CheckXmlVertex(const Element& vertex, int textureSets, bool hasSprings, int vertexCount)
      {
         int influences = 0;
         ChildCursor cursor(vertex);
         // The order required is POS, NORM, an optional COLOR, an optional COLLAPSEID with its
         // COLLAPSECOUNT, NUMTEXCOORDS TEXCOORDs, NUMINFLUENCES INFLUENCEs, a PHYSIQUE when the
         // submesh has springs, then nothing.
         if (vertex.name != "VERTEX" || !CountAttribute(vertex, "NUMINFLUENCES", influences) ||
             !cursor.TakeTexts({"POS", "NORM"}))
         {
            return "a VERTEX with NUMINFLUENCES and the numbers of POS and NORM is expected";
         }
         // A COLOR without its three numbers is left in place and then fails the end check.
         cursor.Take("COLOR", true);
         if (cursor.Is("COLLAPSEID"))
         {
            const Element* collapse = cursor.Take("COLLAPSEID", true);
            if (collapse == nullptr || cursor.Take("COLLAPSECOUNT", true) == nullptr)
            {
               return "COLLAPSEID without COLLAPSECOUNT";
            }
            // -1 up to vertexCount - 1 pass, as in the binary form.
            if (!IdsInRange(collapse->text, 1, -1, vertexCount))
            {
               return COLLAPSE_PROBLEM;
            }
         }
         for (int i = 0; i < textureSets; ++i)
         {
            if (cursor.Take("TEXCOORD", true) == nullptr)
            {
               return "fewer TEXCOORD elements than NUMTEXCOORDS";
            }
         }
         for (int i = 0; i < influences; ++i)
         {
            const Element* influence = cursor.Take("INFLUENCE", true);
            int bone = 0;
            if (influence == nullptr || influence->attributes.count("ID") == 0)
            {
               return "fewer INFLUENCE elements with an ID than NUMINFLUENCES";
            }
            // The ID attribute must hold exactly one whole number.
            if (!ReadIds(influence->attributes.at("ID"), 1, &bone))
            {
               return "an INFLUENCE whose ID is not a whole number";
            }
         }
         if (hasSprings && cursor.Take("PHYSIQUE", true) == nullptr)
         {
            return "PHYSIQUE missing in a submesh with springs";
         }
         return cursor.AtEnd() ? std::string() : "unexpected elements in a VERTEX";
      }

      std::string CheckXmlSpringsAndFaces(ChildCursor& cursor, int springs, int faces, int vertices)
      {
         for (int i = 0; i < springs; ++i)
         {
            // SPRING and FACE carry their data in attributes, so no text is asked of them.
            const Element* spring = cursor.Take("SPRING", false);
            if (spring == nullptr || spring->attributes.count("VERTEXID") == 0 || spring->attributes.count("COEF") == 0 ||
                spring->attributes.count("LENGTH") == 0)
            {
               return "fewer SPRING elements with VERTEXID, COEF and LENGTH than NUMSPRINGS";
            }
            // VERTEXID must hold exactly two ids, each naming a vertex of this submesh.
            if (!IdsInRange(spring->attributes.at("VERTEXID"), 2, 0, vertices))
            {
               return SPRING_PROBLEM;
            }
         }
         for (int i = 0; i < faces; ++i)
         {
            const Element* face = cursor.Take("FACE", false);
            int ids[3] = {0, 0, 0};
            // VERTEXID must hold exactly three ids; CheckFace then bounds them.
            if (face == nullptr || face->attributes.count("VERTEXID") == 0 ||
                !ReadIds(face->attributes.at("VERTEXID"), 3, ids))
            {
               return "fewer FACE elements with three VERTEXID numbers than NUMFACES";
            }
            const std::string problem = CheckFace(ids, vertices);
            if (!problem.empty())
            {
               return problem;
            }
         }
         return std::string();
      }

      std::string CheckXmlSubmesh(const Element& submesh)
      {
         int vertices = 0, faces = 0, springs = 0, textureSets = 0, count = 0;
         // MATERIAL and NUMLODSTEPS must be present decimal counts, but their values are only
         // parked in count; NUMTEXCOORDS above MAX_TEXTURE_SETS fails too.
         if (submesh.name != "SUBMESH" || !CountAttribute(submesh, "NUMVERTICES", vertices) ||
             !CountAttribute(submesh, "NUMFACES", faces) || !CountAttribute(submesh, "NUMSPRINGS", springs) ||
             !CountAttribute(submesh, "NUMTEXCOORDS", textureSets) || !CountAttribute(submesh, "MATERIAL", count) ||
             !CountAttribute(submesh, "NUMLODSTEPS", count) || textureSets > MAX_TEXTURE_SETS)
         {
            return "a SUBMESH needs NUMVERTICES, NUMFACES, NUMSPRINGS, NUMTEXCOORDS, MATERIAL and NUMLODSTEPS";
         }
         ChildCursor cursor(submesh);
         for (int i = 0; i < vertices; ++i)
         {
            // Checking Is first means the Take below cannot return null.
            if (!cursor.Is("VERTEX"))
            {
               return "fewer VERTEX elements than NUMVERTICES";
            }
            // Vertices come first, one per NUMVERTICES, each bounded by this submesh's vertex
            // count for its collapse id.
            const std::string problem = CheckXmlVertex(*cursor.Take("VERTEX", false), textureSets, springs > 0, vertices);
            if (!problem.empty())
            {
               return "vertex " + std::to_string(i) + ": " + problem;
            }
         }
         // Springs then faces follow the vertices, sharing the cursor so the order holds.
         const std::string problem = CheckXmlSpringsAndFaces(cursor, springs, faces, vertices);
         if (!problem.empty())
         {
            return problem;
         }
         return cursor.AtEnd() ? std::string() : "more elements in a SUBMESH than its counts say";
      }

      /// The first problem check finds in the children, named by kind and index.
      std::string FirstChildProblem(const Element& parent, const std::string& kind,
                                    std::string (*check)(const Element&))
      {
         // Stops at the first problem; the index is the child's position.
         for (std::size_t i = 0; i < parent.children.size(); ++i)
         {
            const std::string problem = check(parent.children[i]);
            if (!problem.empty())
            {
               return kind + " " + std::to_string(i) + ": " + problem;
            }
         }
         return std::string();
      }

      std::string CheckXmlMesh(const Element& mesh)
      {
         int submeshes = 0;
         // The count must equal the number of children, so an extra or missing submesh fails here
         // before any is checked.
         if (!CountAttribute(mesh, "NUMSUBMESH", submeshes) ||
             static_cast<std::size_t>(submeshes) != mesh.children.size())
         {
            return "NUMSUBMESH missing or not the number of SUBMESH elements";
         }
         return FirstChildProblem(mesh, "submesh", CheckXmlSubmesh);
      }

      std::string CheckXmlMaterial(const Element& material)
      {
         int maps = 0;
         ChildCursor cursor(material);
         // The four colour values come first in this order, then exactly NUMMAPS MAP elements,
         // each non-blank.
         if (!CountAttribute(material, "NUMMAPS", maps) || !cursor.TakeTexts({"AMBIENT", "DIFFUSE", "SPECULAR", "SHININESS"}))
         {
            return "NUMMAPS, AMBIENT, DIFFUSE, SPECULAR or SHININESS missing";
         }
         for (int i = 0; i < maps; ++i)
         {
            if (cursor.Take("MAP", true) == nullptr)
            {
               return "fewer MAP elements than NUMMAPS";
            }
         }
         return cursor.AtEnd() ? std::string() : "more elements in a MATERIAL than NUMMAPS says";
      }

      std::string CheckXmlTrack(const Element& track, int boneCount)
      {
         int keyframes = 0, bone = 0;
         // BONEID is read as an unsigned decimal, so a negative bone id fails here as a missing
         // attribute.
         if (track.name != "TRACK" || !CountAttribute(track, "BONEID", bone) ||
             !CountAttribute(track, "NUMKEYFRAMES", keyframes) || static_cast<std::size_t>(keyframes) != track.children.size())
         {
            return "a TRACK needs BONEID and NUMKEYFRAMES KEYFRAME elements";
         }
         const std::string problem = CheckTrackHead(bone, keyframes, boneCount);
         if (!problem.empty())
         {
            return problem;
         }
         for (const Element& keyframe : track.children)
         {
            ChildCursor cursor(keyframe);
            // Each keyframe needs a TIME attribute and exactly TRANSLATION then ROTATION with
            // their numbers.
            if (keyframe.name != "KEYFRAME" || keyframe.attributes.count("TIME") == 0 ||
                !cursor.TakeTexts({"TRANSLATION", "ROTATION"}) || !cursor.AtEnd())
            {
               return "a KEYFRAME needs TIME, TRANSLATION and ROTATION";
            }
         }
         return std::string();
      }

      std::string CheckXmlAnimation(const Element& animation, int boneCount)
      {
         int tracks = 0;
         // DURATION need only be present; NUMTRACKS must equal the number of children.
         if (animation.attributes.count("DURATION") == 0 || !CountAttribute(animation, "NUMTRACKS", tracks) ||
             static_cast<std::size_t>(tracks) != animation.children.size())
         {
            return "DURATION or NUMTRACKS missing, or not the number of TRACK elements";
         }
         for (std::size_t i = 0; i < animation.children.size(); ++i)
         {
            const std::string problem = CheckXmlTrack(animation.children[i], boneCount);
            if (!problem.empty())
            {
               return "track " + std::to_string(i) + ": " + problem;
            }
         }
         return std::string();
      }

      // Every kind other than the three listed maps to ANIMATION.
      const char* MainElementName(PartKind kind)
      {
         switch (kind)
         {
         case PartKind::SKELETON:
            return "SKELETON";
         case PartKind::MESH:
            return "MESH";
         case PartKind::MATERIAL:
            return "MATERIAL";
         default:
            return "ANIMATION";
         }
      }

      /// Cal3D's XML part files hold two top-level elements (a header and the
      /// part), which XML proper does not allow: the text is read inside one
      /// wrapping element, behind the XML declaration if there is one.
      std::string WrapTopLevel(const std::string& text)
      {
         // Example: "<?xml version=\"1.0\"?><HEADER/><SKELETON/>" becomes "<?xml
         // version=\"1.0\"?><PARTFILE><HEADER/><SKELETON/></PARTFILE>"; text without a declaration
         // is wrapped whole.
         std::string::size_type body = 0;
         if (text.compare(0, 5, "<?xml") == 0)
         {
            const std::string::size_type end = text.find("?>");
            body = end == std::string::npos ? text.size() : end + 2;
         }
         return text.substr(0, body) + "<PARTFILE>" + text.substr(body) + "</PARTFILE>";
      }

      std::string CheckXmlPart(const std::string& path, PartKind kind, int boneCount)
      {
         std::string text, problem;
         // The read is capped at MAX_PART_FILE_BYTES before any parsing.
         if (!dtUtil::FileUtils::GetInstance().ReadFileWithin(path, MAX_PART_FILE_BYTES, text, problem))
         {
            return problem;
         }
         ElementTreeHandler tree;
         if (!dtUtil::ReadXmlText(WrapTopLevel(text), tree, problem))
         {
            return problem;
         }
         // Cal3D takes the first element, or the one after a HEADER.
         const std::vector<Element>& top = tree.root.children.front().children;
         // front() always exists once the parse has succeeded, since PARTFILE is the parsed text's
         // one top element.
         const Element* main = top.empty() ? nullptr : &top.front();
         if (main != nullptr && main->name == "HEADER")
         {
            // A HEADER with children, or without MAGIC and VERSION, fails; their values are not
            // read.
            if (main->attributes.count("MAGIC") == 0 || main->attributes.count("VERSION") == 0 || !main->children.empty())
            {
               return "a HEADER needs MAGIC and VERSION";
            }
            // After a HEADER the part must be the second top-level element.
            main = top.size() > 1 ? &top[1] : nullptr;
         }
         if (main == nullptr || main->name != MainElementName(kind))
         {
            return std::string("no ") + MainElementName(kind) + " element";
         }
         switch (kind)
         {
         case PartKind::SKELETON:
            return CheckXmlSkeleton(*main);
         case PartKind::MESH:
            return CheckXmlMesh(*main);
         case PartKind::MATERIAL:
            return CheckXmlMaterial(*main);
         default:
            return CheckXmlAnimation(*main, boneCount);
         }
      }

      bool IsXmlName(const std::string& path)
      {
         // Only the last three characters count, in any case: "hero.Xmf" and even "heroxmf" are
         // taken as XML.
         static const char* const XML_ENDINGS[] = {"XSF", "XMF", "XRF", "XAF"};
         if (path.size() < 3)
         {
            return false;
         }
         const std::string ending = Upper(path.substr(path.size() - 3));
         return std::find(std::begin(XML_ENDINGS), std::end(XML_ENDINGS), ending) != std::end(XML_ENDINGS);
      }
   }

   namespace
   {
      /// The loop and depth part of CheckBoneHierarchy, for parents that each
      /// name a bone or are -1.
      std::string CheckBoneDepth(const std::vector<BoneLinks>& bones)
      {
         // Each bone's chain is walked up to the first bone whose depth is known,
         // and every bone is walked once: linear in the bones.
         const int UNKNOWN = 0, ON_THE_WALK = -1;
         // 0 for unknown, -1 for a bone on the current walk, otherwise the bone's depth with a
         // root at 1.
         std::vector<int> depth(bones.size(), UNKNOWN);
         std::vector<int> walk;
         for (int id = 0; id < static_cast<int>(bones.size()); ++id)
         {
            walk.clear();
            int at = id;
            // Stops at the -1 above a root or at the first bone already marked, known or on this
            // walk.
            for (; at >= 0 && depth[at] == UNKNOWN; at = bones[at].parent)
            {
               depth[at] = ON_THE_WALK;
               walk.push_back(at);
            }
            // A mark from this same walk means the chain came back to itself: with parents 0 to 1
            // and 1 to 0, the walk from 0 marks 0 and 1, then finds 0 marked.
            if (at >= 0 && depth[at] == ON_THE_WALK)
            {
               return "bone " + std::to_string(id) + ": its parents form a loop";
            }
            // Depths are handed out from the top of the walk down: with parents -1, 0, 1, bone 2's
            // walk stops at bone 1 of depth 2, so bone 2 gets 3.
            int next = at < 0 ? 1 : depth[at] + 1;
            for (auto bone = walk.rbegin(); bone != walk.rend(); ++bone, ++next)
            {
               depth[*bone] = next;
            }
            // After the loop next - 1 is bone id's depth, the deepest on its walk, so only that
            // one needs the check.
            if (next - 1 > MAX_BONE_DEPTH)
            {
               return "bone " + std::to_string(id) + ": a chain of more than " + std::to_string(MAX_BONE_DEPTH) +
                      " bones from a root";
            }
         }
         return std::string();
      }
   }

   // Parents are checked first, so CheckBoneDepth can follow them without range checks.
   std::string CheckBoneHierarchy(const std::vector<BoneLinks>& bones)
   {
      const int count = static_cast<int>(bones.size());
      for (int id = 0; id < count; ++id)
      {
         // -1 marks a root; anything below it or at the bone count names no bone.
         if (bones[id].parent < -1 || bones[id].parent >= count)
         {
            return "bone " + std::to_string(id) + ": parent id " + std::to_string(bones[id].parent) + " names no bone";
         }
      }
      // listed spans all bones, so a child named twice, by one parent or by two, fails.
      std::vector<bool> listed(bones.size(), false);
      for (int id = 0; id < count; ++id)
      {
         for (const int child : bones[id].children)
         {
            // A child must name this bone back as its parent.
            if (child < 0 || child >= count || bones[child].parent != id || listed[child])
            {
               return "bone " + std::to_string(id) + ": child id " + std::to_string(child) +
                      " is not a bone whose parent it is";
            }
            listed[child] = true;
         }
      }
      return CheckBoneDepth(bones);
   }

   // Shared by both mesh formats, so a bad face reads the same from either.
   std::string CheckFace(const int (&vertexIds)[3], int vertexCount)
   {
      for (const int id : vertexIds)
      {
         if (id < 0 || id >= vertexCount)
         {
            return "a face on vertex " + std::to_string(id) + ", which does not exist";
         }
      }
      return std::string();
   }

   std::string CheckPartFile(const std::string& path, PartKind kind, int boneCount)
   {
      // The file ending alone picks the format.
      if (IsXmlName(path))
      {
         return CheckXmlPart(path, kind, boneCount);
      }
      std::string data, problem;
      // Binary files are read whole, within the same cap, and walked from byte 0.
      if (!dtUtil::FileUtils::GetInstance().ReadFileWithin(path, MAX_PART_FILE_BYTES, data, problem))
      {
         return problem;
      }
      ByteReader in(data);
      switch (kind)
      {
      case PartKind::SKELETON:
         return CheckBinarySkeleton(in);
      case PartKind::MESH:
         return CheckBinaryMesh(in);
      case PartKind::MATERIAL:
         return CheckBinaryMaterial(in);
      // boneCount is used only here, for animations; any kind other than the three listed is
      // checked as an animation.
      default:
         return CheckBinaryAnimation(in, boneCount);
      }
   }
}
