/*
 * Reads XML skeleton, mesh and material files into Cal3D objects, and checks XML animations
 * without building them, accepting what Cal3D's own reader accepts. Each public function runs
 * ReadPart. ReadPart opens a PartParser over the text, lets EnterMain find the main element and
 * check its magic and version, and hands the parser to the part's reader. It then scans the rest
 * of the text, so malformed XML anywhere outranks any other reason. PartParser walks elements
 * strictly in order through Child, Take and Value, and Numbers turns value text into ints, floats
 * and weights. An empty returned string means success.
 */
#include "XmlPartReader.h"

#include "PartRules.h"
#include "XmlScanner.h"

#include <Cal3DIO/PartFileCheck.h>

#include <cal3d/corebone.h>
#include <cal3d/corematerial.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/global.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace Cal3DIO
{
   namespace
   {
      // Deeper XML than any part file needs.
      const std::size_t MAX_XML_DEPTH = 16;
      // The fewest bytes one element of a kind takes, so that a count can be
      // weighed against what is left of the file before room is made for it.
      const std::size_t SMALLEST_VERTEX = 32;
      // With 3200 bytes left after a SUBMESH head, Fits allows at most 100 vertices (3200 / 32),
      // 200 faces (3200 / 16) and 100 springs.
      const std::size_t SMALLEST_FACE = 16;
      const std::size_t SMALLEST_SPRING = 32;

      const std::string FACES_MISSING = "fewer FACE elements with three VERTEXID numbers than NUMFACES";
      const std::string SPRINGS_MISSING = "fewer SPRING elements with VERTEXID, COEF and LENGTH than NUMSPRINGS";
      const std::string VERTICES_MISSING = "fewer VERTEX elements than NUMVERTICES";

      bool IsBlank(char c)
      {
         // Only XML's four whitespace characters count as blanks around and between numbers.
         return c == ' ' || c == '\t' || c == '\n' || c == '\r';
      }

      /// Cal3D compares element names without regard to case.
      bool NameIs(std::string_view name, const char* upper)
      {
         // Only a to z are raised, so "bone" and "Bone" match "BONE", while other differences do
         // not.
         std::size_t i = 0;
         for (; i < name.size() && upper[i] != '\0'; ++i)
         {
            const char c = name[i] >= 'a' && name[i] <= 'z' ? char(name[i] - 'a' + 'A') : name[i];
            if (c != upper[i])
            {
               return false;
            }
         }
         // Both must end together, so "BONES" does not match "BONE" and "BON" does not either.
         return i == name.size() && upper[i] == '\0';
      }

      /// The numbers of one value, read to the values Cal3D gives them: a
      /// stream's float for coordinates, atof's double cast to float for
      /// weights, an int for ids. Every value must be a whole number or a
      /// finite one, and the text must hold nothing else.
      class Numbers
      {
      public:
         explicit Numbers(std::string_view text)
            : mAt(text.data())
            , mEnd(text.data() + text.size())
         {
         }

         bool Float(float& value) { return Read(value); }

         bool Double(float& value)
         {
            double number = 0.0;
            // Values beyond float's range are refused before the cast, so 1e300 fails instead of
            // becoming infinity.
            if (!Read(number) || std::fabs(number) > std::numeric_limits<float>::max())
            {
               return false;
            }
            value = static_cast<float>(number);
            return true;
         }

         /// A decimal integer that fits int: an optional '-' and up to nine
         /// digits. Cal3D reads ids with atoi or a stream, which take "five"
         /// for 0 and "2x" for 2.
         bool Int(int& value)
         {
            SkipBlanks();
            const char* start = mAt;
            // A lone "-" leaves no digits and fails below.
            const char* digits = start != mEnd && *start == '-' ? start + 1 : start;
            const char* end = digits;
            while (end != mEnd && *end >= '0' && *end <= '9')
            {
               ++end;
            }
            // At most nine digits keep every value below 1,000,000,000, inside int, so from_chars
            // cannot overflow. The digits must be followed by a blank or the end, so "2x" fails.
            if (end == digits || end - digits > 9 || (end != mEnd && !IsBlank(*end)))
            {
               return false;
            }
            std::from_chars(start, end, value);
            // mAt stops at the blank after the digits, and the next Int or AtEnd skips it; "12 -7"
            // gives 12, then -7.
            mAt = end;
            return true;
         }

         bool Floats(float* values, int count)
         {
            for (int i = 0; i < count; ++i)
            {
               if (!Float(values[i]))
               {
                  return false;
               }
            }
            // Extra numbers make AtEnd false, so "1 2 3 4" fails where three numbers are asked
            // for.
            return AtEnd();
         }

         bool AtEnd()
         {
            SkipBlanks();
            return mAt == mEnd;
         }

      private:
         void SkipBlanks()
         {
            while (mAt != mEnd && IsBlank(*mAt))
            {
               ++mAt;
            }
         }

         /// A finite float or double.
         template <class Number>
         bool Read(Number& value)
         {
            SkipBlanks();
            // A stream takes a leading '+'; from_chars does not.
            if (mAt != mEnd && *mAt == '+')
            {
               ++mAt;
            }
            std::from_chars_result result = std::from_chars(mAt, mEnd, value);
            if constexpr (std::is_same<Number, float>::value)
            {
               // A stream gives tiny numbers as the nearest float (0 or a
               // subnormal one) where from_chars gives up on them.
               double wide = 0.0;
               if (result.ec == std::errc::result_out_of_range &&
                   (result = std::from_chars(mAt, mEnd, wide)).ec == std::errc() &&
                   std::fabs(wide) <= std::numeric_limits<float>::max())
               {
                  value = static_cast<float>(wide);
               }
            }
            // A number must be followed by a blank or the end, so "1.5x" fails, while "1.5 2"
            // leaves mAt at the blank.
            if (result.ec != std::errc() || (result.ptr != mEnd && !IsBlank(*result.ptr)))
            {
               return false;
            }
            mAt = result.ptr;
            // from_chars parses "inf" and "nan"; they are refused here.
            return std::isfinite(value);
         }

         const char* mAt;
         const char* mEnd;
      };

      /// Exactly count whole numbers.
      bool ReadInts(std::string_view text, int* values, int count)
      {
         // Each number must be followed by a blank or the end, and AtEnd refuses leftover text, so
         // "1 2" read as one int fails.
         Numbers numbers(text);
         for (int i = 0; i < count; ++i)
         {
            if (!numbers.Int(values[i]))
            {
               return false;
            }
         }
         return numbers.AtEnd();
      }

      /// Exactly one number, as atof reads it and a cast keeps it.
      bool ReadWeight(std::string_view text, float& value)
      {
         Numbers numbers(text);
         // One number and nothing else, e.g. " 0.5 " passes and "0.5 1" fails.
         return numbers.Double(value) && numbers.AtEnd();
      }

      /// Walks the elements of one part file in order, as Cal3D's reader does:
      /// Child moves to the next child element of the element last entered;
      /// Hold gives the same child to the next call.
      class PartParser
      {
      public:
         // mSize is the length of the whole text, which Fits sets against the scanner's position
         // to find the bytes remaining.
         explicit PartParser(std::string_view text)
            : mIn(text, MAX_XML_DEPTH)
            , mSize(text.size())
         {
         }

         /// The next element at the current level; false at the end of the
         /// enclosing element (which is then closed), of the file, or on
         /// malformed XML.
         bool Child()
         {
            // A held tag is used again without scanning on; this is how a tag Take refused reaches
            // the next reader.
            if (!mHeld && !NextTag())
            {
               return false;
            }
            mHeld = false;
            // An END gives false; it has been consumed, so the enclosing element is closed for the
            // caller.
            return mIn.GetKind() == XmlScanner::START;
         }

         bool Is(const char* name) const { return NameIs(mIn.Name(), name); }

         /// The next element when it has that name; otherwise what came (an
         /// element or the enclosing element's end) stays for the next call.
         bool Take(const char* name)
         {
            if (Child() && Is(name))
            {
               return true;
            }
            // On malformed XML nothing is held and later calls fail too. Otherwise the mismatched
            // element, or the END that stopped Child, waits for the next Child, which returns the
            // same answer.
            mHeld = !Malformed();
            return false;
         }

         /// The text of the current element, which must hold text and no
         /// elements; afterwards the element is closed.
         bool Value(std::string_view& text)
         {
            // Most values are one piece of text without references, taken as
            // it stands; others are joined and resolved.
            text = std::string_view();
            // A first piece without '&' is used in place, with no copy. From the second piece on,
            // or when the first holds a reference, pieces go into mResolved, which begins with a
            // copy of what was taken so far.
            bool first = true;
            bool joined = false;
            while (mIn.Next() && mIn.GetKind() == XmlScanner::TEXT)
            {
               const std::string_view piece = mIn.Text();
               if (first && piece.find('&') == std::string_view::npos)
               {
                  text = piece;
               }
               else
               {
                  if (!joined)
                  {
                     mResolved.assign(text.data(), text.size());
                     joined = true;
                  }
                  mResolved += XmlScanner::Resolve(piece, false);
                  text = mResolved;
               }
               first = false;
            }
            // A child element inside a value is passed over entirely, leaving the parser before
            // the next sibling, and the value is refused.
            if (mIn.GetKind() == XmlScanner::START)
            {
               Skip();
               return false;
            }
            // A value counts only when its END closes it and it holds something other than blanks,
            // so "<POS>  </POS>" fails.
            return mIn.GetKind() == XmlScanner::END &&
                   text.find_first_not_of(" \t\r\n") != std::string_view::npos;
         }

         bool FloatsValue(float* values, int count)
         {
            std::string_view text;
            // Value has already closed the element, so a bad number still leaves the parser at the
            // next sibling.
            return Value(text) && Numbers(text).Floats(values, count);
         }

         bool IntValue(int& value)
         {
            std::string_view text;
            return Value(text) && ReadInts(text, &value, 1);
         }

         bool WeightValue(float& value)
         {
            std::string_view text;
            return Value(text) && ReadWeight(text, value);
         }

         /// Passes over the rest of the current element.
         void Skip()
         {
            // Reads on until an END at a smaller depth than the one recorded here, however deeply
            // the content nests.
            const std::size_t depth = mIn.Depth();
            while (mIn.Next() && !(mIn.GetKind() == XmlScanner::END && mIn.Depth() < depth))
            {
            }
         }

         bool Attribute(const char* name, std::string_view& value) const { return mIn.FindAttribute(name, value); }

         /// A decimal count: present, digits only and small enough for int.
         bool Count(const char* name, int& count) const
         {
            std::string_view value;
            // Neither a sign nor a blank is allowed, and nine digits at most keep the count inside
            // int: "-1" and "12 " fail here, though Int would take "12 ".
            if (!mIn.FindAttribute(name, value) || value.empty() || value.size() > 9 ||
                value.find_first_not_of("0123456789") != std::string_view::npos)
            {
               return false;
            }
            std::from_chars(value.data(), value.data() + value.size(), count);
            return true;
         }

         /// Whether count elements of at least size bytes fit in what is left.
         bool Fits(int count, std::size_t size) const
         {
            // Dividing what is left, rather than multiplying count by size, cannot overflow. With
            // 1000 bytes left and size 32, up to 31 fit.
            return static_cast<std::size_t>(count) <= (mSize - mIn.Position()) / size;
         }

         /// Reads the rest of the text, which must be well-formed too.
         void Finish()
         {
            // Runs until FINISHED or until the scanner stops on a problem, so malformed text after
            // the part is still found.
            while (mIn.Next() && mIn.GetKind() != XmlScanner::FINISHED)
            {
            }
         }

         bool Malformed() const { return !mIn.Problem().empty(); }
         const std::string& XmlProblem() const { return mIn.Problem(); }

      private:
         /// The next tag, text passed over; false at the end of the file or on malformed XML.
         bool NextTag()
         {
            // Text between tags is skipped. FINISHED gives false, like the end of input.
            while (mIn.Next())
            {
               if (mIn.GetKind() != XmlScanner::TEXT)
               {
                  return mIn.GetKind() != XmlScanner::FINISHED;
               }
            }
            return false;
         }

         XmlScanner mIn;
         std::size_t mSize;
         std::string mResolved;
         bool mHeld = false;
      };

      /// A refusal: the XML problem when there was one (it names the place),
      /// else the reason given.
      std::string Refused(const PartParser& in, const std::string& reason)
      {
         // A scanner problem replaces any reason given, since it names where the text is at fault.
         return in.Malformed() ? in.XmlProblem() : reason;
      }

      bool VersionReadable(const PartParser& in)
      {
         std::string_view text;
         int version = 0;
         // A missing VERSION passes; a present one must be a single whole number no smaller than
         // EARLIEST_VERSION.
         return !in.Attribute("VERSION", text) || (ReadInts(text, &version, 1) && version >= EARLIEST_VERSION);
      }

      bool MagicIs(const PartParser& in, const char* magic, bool required)
      {
         std::string_view text;
         // The magic is compared like an element name, ignoring case. A missing magic fails only
         // when it is required.
         return in.Attribute("MAGIC", text) ? NameIs(text, magic) : !required;
      }

      /// Moves to the part's main element: the first one, or the one after a
      /// HEADER, whose magic and version Cal3D reads too.
      std::string EnterMain(PartParser& in, const char* element, const char* magic)
      {
         if (!in.Child())
         {
            return Refused(in, std::string("no ") + element + " element");
         }
         if (in.Is("HEADER"))
         {
            std::string_view ignored;
            // in.Child() is true here only when HEADER has a child element. Otherwise its END has
            // been read, and the next Child moves to HEADER's following sibling.
            if (!in.Attribute("MAGIC", ignored) || !in.Attribute("VERSION", ignored) || in.Child())
            {
               return Refused(in, "a HEADER needs MAGIC and VERSION");
            }
            if (!MagicIs(in, magic, true) || !VersionReadable(in))
            {
               // The 699 in this message is EARLIEST_VERSION written out, and the same holds for
               // the main element's message, so all three change together.
               return std::string("a HEADER with a magic other than ") + magic + " or a version before 699";
            }
            if (!in.Child())
            {
               return Refused(in, std::string("no ") + element + " element");
            }
         }
         if (!in.Is(element))
         {
            return Refused(in, std::string("no ") + element + " element");
         }
         if (!MagicIs(in, magic, false) || !VersionReadable(in))
         {
            return std::string("a ") + element + " with a magic other than " + magic + " or a version before 699";
         }
         return std::string();
      }

      /// The whole file: header, part, and the rest checked for well-formedness.
      template <class ReadMain>
      std::string ReadPart(std::string_view text, const char* element, const char* magic, ReadMain readMain)
      {
         PartParser in(text);
         // readMain runs only when the main element was found, and it starts with the parser on
         // that element.
         std::string problem = EnterMain(in, element, magic);
         if (problem.empty())
         {
            problem = readMain(in);
         }
         // Text that is not well-formed XML is refused for that, wherever it
         // is at fault, before anything it holds.
         in.Finish();
         return Refused(in, problem);
      }

      std::string ReadBone(PartParser& in, int id, CalCoreSkeleton& skeleton, BoneLinks& links)
      {
         // Every reason names the bone's position first, e.g. "bone 3: ".
         const std::string where = "bone " + std::to_string(id) + ": ";
         std::string_view name;
         if (!in.Is("BONE") || !in.Attribute("NAME", name))
         {
            return where + "a BONE element with a NAME is expected";
         }
         // values[0] to values[3] hold TRANSLATION, ROTATION, LOCALTRANSLATION and LOCALROTATION.
         // i % 2 == 0 picks three numbers for the translations and four for the rotations.
         float values[4][4];
         const char* const elements[] = {"TRANSLATION", "ROTATION", "LOCALTRANSLATION", "LOCALROTATION"};
         for (int i = 0; i < 4; ++i)
         {
            if (!in.Take(elements[i]) || !in.FloatsValue(values[i], i % 2 == 0 ? 3 : 4))
            {
               return where + "translation or rotation missing or not numbers";
            }
         }
         if (!in.Take("PARENTID") || !in.IntValue(links.parent))
         {
            return where + "parent id missing or not a whole number";
         }
         // CHILDID elements repeat until Take meets another name or the BONE's END, which stays
         // held.
         while (in.Take("CHILDID"))
         {
            links.children.emplace_back();
            if (!in.IntValue(links.children.back()))
            {
               return where + "child id is not a number";
            }
         }
         // The held END gives false here and closes the BONE; anything else left over is refused.
         if (in.Child() || in.Malformed())
         {
            return where + "unexpected elements after the child ids";
         }
         // The bone is built only once everything has been read, so a refused BONE adds nothing to
         // the skeleton.
         CalCoreBone* bone = new CalCoreBone(XmlScanner::Resolve(name, true));
         bone->setParentId(links.parent);
         bone->setTranslation(CalVector(values[0][0], values[0][1], values[0][2]));
         bone->setRotation(CalQuaternion(values[1][0], values[1][1], values[1][2], values[1][3]));
         bone->setTranslationBoneSpace(CalVector(values[2][0], values[2][1], values[2][2]));
         bone->setRotationBoneSpace(CalQuaternion(values[3][0], values[3][1], values[3][2], values[3][3]));
         for (const int child : links.children)
         {
            bone->addChildId(child);
         }
         // links keeps the parent and children of the bone for the hierarchy check that ReadBones
         // makes once all bones are read.
         bone->setCoreSkeleton(&skeleton);
         skeleton.addCoreBone(bone);
         return std::string();
      }

      std::string ReadBones(PartParser& in, CalCoreSkeleton& skeleton)
      {
         std::vector<BoneLinks> bones;
         while (in.Child())
         {
            // The check comes before the next BONE is read, so a BONE past MAX_BONES is refused
            // with the count MAX_BONES + 1. Bones read before it stay in the skeleton.
            if (bones.size() == static_cast<std::size_t>(MAX_BONES))
            {
               return TooManyBones(MAX_BONES + 1);
            }
            bones.emplace_back();
            const std::string problem = ReadBone(in, int(bones.size() - 1), skeleton, bones.back());
            if (!problem.empty())
            {
               return problem;
            }
         }
         // Child also stops on malformed XML; here that is told apart from the end of SKELETON.
         if (in.Malformed())
         {
            return in.XmlProblem();
         }
         if (bones.empty())
         {
            return "a skeleton without bones";
         }
         // Parent and child ids are checked as a whole only after every bone is read, since a
         // CHILDID may name a later bone.
         const std::string problem = CheckBoneHierarchy(bones);
         if (problem.empty())
         {
            // Only a sound tree may be walked.
            skeleton.calculateState();
         }
         return problem;
      }

      /// The counts at the head of a submesh.
      struct SubmeshCounts
      {
         // Filled from the SUBMESH attributes by ReadSubmesh and passed down so that vertices,
         // springs and faces are checked against them.
         int vertices = 0, faces = 0, springs = 0, textureSets = 0, material = 0, lodSteps = 0;
      };

      std::string ReadVertex(PartParser& in, const SubmeshCounts& counts, int id, CalCoreSubmesh& submesh)
      {
         CalCoreSubmesh::Vertex vertex;
         int influences = 0;
         float position[3], normal[3];
         // POS and NORM must follow in that order, each with three numbers. NUMINFLUENCES is read
         // with Count, so it cannot be negative.
         if (!in.Is("VERTEX") || !in.Count("NUMINFLUENCES", influences) || !in.Take("POS") ||
             !in.FloatsValue(position, 3) || !in.Take("NORM") || !in.FloatsValue(normal, 3))
         {
            return "a VERTEX with NUMINFLUENCES and the numbers of POS and NORM is expected";
         }
         vertex.position = CalVector(position[0], position[1], position[2]);
         vertex.normal = CalVector(normal[0], normal[1], normal[2]);
         float color[3];
         // An optional COLOR must hold three numbers, which are read and dropped.
         if (in.Take("COLOR") && !in.FloatsValue(color, 3))
         {
            return "unexpected elements in a VERTEX";
         }
         // -1 and 0 mean no collapse, and they stay when COLLAPSEID is absent.
         vertex.collapseId = -1;
         vertex.faceCollapseCount = 0;
         if (in.Take("COLLAPSEID"))
         {
            if (!in.IntValue(vertex.collapseId) || !in.Take("COLLAPSECOUNT") || !in.IntValue(vertex.faceCollapseCount))
            {
               return "COLLAPSEID without COLLAPSECOUNT";
            }
            // The target must be -1 or a vertex of this submesh: with 10 vertices, 0 to 9 pass and
            // 10 fails. It may name a vertex not yet read.
            if (vertex.collapseId < -1 || vertex.collapseId >= counts.vertices)
            {
               return COLLAPSE_PROBLEM;
            }
         }
         for (int set = 0; set < counts.textureSets; ++set)
         {
            float uv[2];
            if (!in.Take("TEXCOORD") || !in.FloatsValue(uv, 2))
            {
               return "fewer TEXCOORD elements than NUMTEXCOORDS";
            }
            // Each coordinate is stored at (id, set) at once, into room ReadSubmesh reserved.
            submesh.setTextureCoordinate(id, set, {uv[0], uv[1]});
         }
         // One INFLUENCE is read for each slot made here: an integer ID attribute, then a weight
         // as its value.
         vertex.vectorInfluence.resize(static_cast<std::size_t>(influences));
         for (CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
         {
            std::string_view bone;
            if (!in.Take("INFLUENCE") || !in.Attribute("ID", bone))
            {
               return "fewer INFLUENCE elements with an ID than NUMINFLUENCES";
            }
            if (!ReadInts(bone, &influence.boneId, 1))
            {
               return "an INFLUENCE whose ID is not a whole number";
            }
            if (!in.WeightValue(influence.weight))
            {
               return "fewer INFLUENCE elements with an ID than NUMINFLUENCES";
            }
         }
         // The vertex is stored before its PHYSIQUE is read. If the read fails after that,
         // ReadSubmesh drops the whole submesh.
         submesh.setVertex(id, vertex);
         if (counts.springs > 0)
         {
            CalCoreSubmesh::PhysicalProperty property;
            if (!in.Take("PHYSIQUE") || !in.WeightValue(property.weight))
            {
               return "PHYSIQUE missing in a submesh with springs";
            }
            submesh.setPhysicalProperty(id, property);
         }
         // Anything after the last expected element, other than the held END, refuses the vertex.
         return in.Child() || in.Malformed() ? "unexpected elements in a VERTEX" : std::string();
      }

      std::string ReadSpringsAndFaces(PartParser& in, const SubmeshCounts& counts, CalCoreSubmesh& submesh)
      {
         // Every SPRING must come before the first FACE.
         for (int id = 0; id < counts.springs; ++id)
         {
            CalCoreSubmesh::Spring spring;
            std::string_view ids, coefficient, length;
            if (!in.Take("SPRING") || !in.Attribute("VERTEXID", ids) || !in.Attribute("COEF", coefficient) ||
                !in.Attribute("LENGTH", length) || !ReadInts(ids, spring.vertexId, 2) ||
                !ReadWeight(coefficient, spring.springCoefficient) || !ReadWeight(length, spring.idleLength))
            {
               return SPRINGS_MISSING;
            }
            // SPRING's data is in its attributes; Skip closes the element and passes over any
            // content.
            in.Skip();
            for (const int end : spring.vertexId)
            {
               // Both ends must be vertices of this submesh, 0 to counts.vertices - 1.
               if (end < 0 || end >= counts.vertices)
               {
                  return SPRING_PROBLEM;
               }
            }
            submesh.setSpring(id, spring);
         }
         for (int id = 0; id < counts.faces; ++id)
         {
            std::string_view text;
            int ids[3] = {0, 0, 0};
            if (!in.Take("FACE") || !in.Attribute("VERTEXID", text) || !ReadInts(text, ids, 3))
            {
               return FACES_MISSING;
            }
            in.Skip();
            // CheckFace vets the three ids against the vertex count before they are narrowed to
            // CalIndex below.
            const std::string problem = CheckFace(ids, counts.vertices);
            if (!problem.empty())
            {
               return problem;
            }
            CalCoreSubmesh::Face face;
            for (int corner = 0; corner < 3; ++corner)
            {
               face.vertexId[corner] = static_cast<CalIndex>(ids[corner]);
            }
            submesh.setFace(id, face);
         }
         return std::string();
      }

      std::string ReadSubmesh(PartParser& in, CalCoreMesh& mesh)
      {
         SubmeshCounts counts;
         // All six attributes are read with Count, so none may be negative. More than
         // MAX_TEXTURE_SETS sets is refused with the same reason.
         if (!in.Is("SUBMESH") || !in.Count("NUMVERTICES", counts.vertices) || !in.Count("NUMFACES", counts.faces) ||
             !in.Count("NUMSPRINGS", counts.springs) || !in.Count("NUMTEXCOORDS", counts.textureSets) ||
             !in.Count("MATERIAL", counts.material) || !in.Count("NUMLODSTEPS", counts.lodSteps) ||
             counts.textureSets > MAX_TEXTURE_SETS)
         {
            return "a SUBMESH needs NUMVERTICES, NUMFACES, NUMSPRINGS, NUMTEXCOORDS, MATERIAL and NUMLODSTEPS";
         }
         // Room is made for every count before an item is read.
         if (!in.Fits(counts.vertices, SMALLEST_VERTEX))
         {
            return VERTICES_MISSING;
         }
         if (!in.Fits(counts.springs, SMALLEST_SPRING))
         {
            return SPRINGS_MISSING;
         }
         if (!in.Fits(counts.faces, SMALLEST_FACE))
         {
            return FACES_MISSING;
         }
         // A 16-bit CalIndex holds corners 0 to 65535, so 65536 vertices is the most allowed.
         if (sizeof(CalIndex) == 2 && counts.vertices > 65536)
         {
            return "more vertices than this Cal3D can index";
         }
         // The submesh is owned here until every element is read, so a refusal below frees it and
         // the mesh never receives it.
         std::unique_ptr<CalCoreSubmesh> submesh(new CalCoreSubmesh);
         submesh->setLodCount(counts.lodSteps);
         submesh->setCoreMaterialThreadId(counts.material);
         // Room for every count is made at once, after Fits has bounded each count by the bytes
         // left.
         submesh->reserve(counts.vertices, counts.textureSets, counts.faces, counts.springs);
         for (int id = 0; id < counts.vertices; ++id)
         {
            // Take, not Child: an element other than VERTEX, or the SUBMESH's END, is reported as
            // too few vertices.
            if (!in.Take("VERTEX"))
            {
               return VERTICES_MISSING;
            }
            const std::string problem = ReadVertex(in, counts, id, *submesh);
            if (!problem.empty())
            {
               return "vertex " + std::to_string(id) + ": " + problem;
            }
         }
         const std::string problem = ReadSpringsAndFaces(in, counts, *submesh);
         if (!problem.empty())
         {
            return problem;
         }
         // After the last face only the SUBMESH's END may follow.
         if (in.Child() || in.Malformed())
         {
            return "more elements in a SUBMESH than its counts say";
         }
         // release hands ownership of the submesh to the mesh.
         mesh.addCoreSubmesh(submesh.release());
         return std::string();
      }

      std::string ReadSubmeshes(PartParser& in, CalCoreMesh& mesh)
      {
         int declared = 0;
         if (!in.Count("NUMSUBMESH", declared))
         {
            return "NUMSUBMESH missing or not the number of SUBMESH elements";
         }
         int read = 0;
         // Each submesh joins the mesh as soon as it is read, before the count is compared.
         for (; in.Child(); ++read)
         {
            const std::string problem = ReadSubmesh(in, mesh);
            if (!problem.empty())
            {
               return "submesh " + std::to_string(read) + ": " + problem;
            }
         }
         // The count is compared only after the last SUBMESH, so NUMSUBMESH="2" with three SUBMESH
         // elements fails here.
         return read == declared ? std::string() : "NUMSUBMESH missing or not the number of SUBMESH elements";
      }

      /// A colour as Cal3D reads it: four whole numbers, each cut to a byte.
      bool ReadColor(PartParser& in, const char* element, CalCoreMaterial::Color& color)
      {
         std::string_view text;
         int values[4];
         if (!in.Take(element) || !in.Value(text) || !ReadInts(text, values, 4))
         {
            return false;
         }
         // Each value keeps only its low byte: 300 becomes 44 and -1 becomes 255.
         color = {static_cast<unsigned char>(values[0]), static_cast<unsigned char>(values[1]),
                  static_cast<unsigned char>(values[2]), static_cast<unsigned char>(values[3])};
         return true;
      }

      /// Element text as Cal3D's parser gives it: blanks at either end
      /// dropped, every run of blanks inside made one.
      std::string CondensedText(std::string_view text)
      {
         // "  a \t b  " becomes "a b": blanks are dropped while condensed is empty, and a blank
         // adds one space only when the next character is not a blank and is not past the end.
         std::string condensed;
         for (std::size_t at = 0; at < text.size(); ++at)
         {
            if (!IsBlank(text[at]))
            {
               condensed += text[at];
            }
            else if (!condensed.empty() && at + 1 < text.size() && !IsBlank(text[at + 1]))
            {
               condensed += ' ';
            }
         }
         return condensed;
      }

      std::string ReadMaterialElements(PartParser& in, CalCoreMaterial& material)
      {
         int maps = 0;
         CalCoreMaterial::Color ambient, diffuse, specular;
         float shininess = 0.0f;
         // The elements must come in this order, and SHININESS is read as a weight.
         if (!in.Count("NUMMAPS", maps) || !ReadColor(in, "AMBIENT", ambient) || !ReadColor(in, "DIFFUSE", diffuse) ||
             !ReadColor(in, "SPECULAR", specular) || !in.Take("SHININESS") || !in.WeightValue(shininess))
         {
            return "NUMMAPS, AMBIENT, DIFFUSE, SPECULAR or SHININESS missing";
         }
         // Colours and shininess are set before the maps are checked, so a refused file can leave
         // them on the material.
         material.setAmbientColor(ambient);
         material.setDiffuseColor(diffuse);
         material.setSpecularColor(specular);
         material.setShininess(shininess);
         std::vector<std::string> files;
         for (int i = 0; i < maps; ++i)
         {
            std::string_view file;
            if (!in.Take("MAP") || !in.Value(file))
            {
               return "fewer MAP elements than NUMMAPS";
            }
            // Names are condensed as Cal3D's parser gives element text.
            files.push_back(CondensedText(file));
         }
         if (in.Child() || in.Malformed())
         {
            return "more elements in a MATERIAL than NUMMAPS says";
         }
         // Maps are set only once the element count matched NUMMAPS, so the material gets every
         // map or none.
         material.reserve(maps);
         for (int id = 0; id < maps; ++id)
         {
            CalCoreMaterial::Map map;
            map.strFilename = files[id];
            map.userData = nullptr;
            material.setMap(id, map);
         }
         return std::string();
      }

      std::string CheckTrack(PartParser& in, int boneCount)
      {
         // Tracks are only checked and nothing is built; TIME must be present but is never parsed.
         int keyframes = 0, bone = 0, read = 0;
         std::string_view ignored;
         if (!in.Is("TRACK") || !in.Count("BONEID", bone) || !in.Count("NUMKEYFRAMES", keyframes))
         {
            return "a TRACK needs BONEID and NUMKEYFRAMES KEYFRAME elements";
         }
         // The head is checked before any KEYFRAME, against the caller's boneCount.
         const std::string head = CheckTrackHead(bone, keyframes, boneCount);
         if (!head.empty())
         {
            return head;
         }
         for (; in.Child(); ++read)
         {
            float translation[3], rotation[4];
            // The last in.Child() must be false, so each KEYFRAME closes right after ROTATION.
            if (!in.Is("KEYFRAME") || !in.Attribute("TIME", ignored) || !in.Take("TRANSLATION") ||
                !in.FloatsValue(translation, 3) || !in.Take("ROTATION") || !in.FloatsValue(rotation, 4) || in.Child())
            {
               return "a KEYFRAME needs TIME, TRANSLATION and ROTATION";
            }
         }
         // The KEYFRAME elements read must number exactly NUMKEYFRAMES.
         return read == keyframes ? std::string() : "a TRACK needs BONEID and NUMKEYFRAMES KEYFRAME elements";
      }

      std::string CheckTracks(PartParser& in, int boneCount)
      {
         int tracks = 0, read = 0;
         std::string_view ignored;
         const std::string countProblem = "DURATION or NUMTRACKS missing, or not the number of TRACK elements";
         // DURATION only has to be present; its text is not read.
         if (!in.Attribute("DURATION", ignored) || !in.Count("NUMTRACKS", tracks))
         {
            return countProblem;
         }
         for (; in.Child(); ++read)
         {
            const std::string problem = CheckTrack(in, boneCount);
            if (!problem.empty())
            {
               return "track " + std::to_string(read) + ": " + problem;
            }
         }
         return read == tracks ? std::string() : countProblem;
      }
   }

   std::string ReadXmlSkeleton(std::string_view text, CalCoreSkeleton& skeleton)
   {
      // The lambda runs inside ReadPart with the parser on SKELETON, and bones are added to
      // skeleton as they are read.
      return ReadPart(text, "SKELETON", "XSF", [&skeleton](PartParser& in) { return ReadBones(in, skeleton); });
   }

   std::string ReadXmlMesh(std::string_view text, CalCoreMesh& mesh)
   {
      // The main element must be MESH, and its magic, when present, XMF in any case.
      return ReadPart(text, "MESH", "XMF", [&mesh](PartParser& in) { return ReadSubmeshes(in, mesh); });
   }

   std::string ReadXmlMaterial(std::string_view text, CalCoreMaterial& material)
   {
      return ReadPart(text, "MATERIAL", "XRF",
                      [&material](PartParser& in) { return ReadMaterialElements(in, material); });
   }

   std::string CheckXmlAnimation(std::string_view text, int boneCount)
   {
      // Builds nothing; boneCount bounds each TRACK's BONEID through CheckTrackHead.
      return ReadPart(text, "ANIMATION", "XAF", [boneCount](PartParser& in) { return CheckTracks(in, boneCount); });
   }
}
