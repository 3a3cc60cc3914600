/*
 * Saves a character as Cal3D part files (the skeleton, each core mesh, each core material), a
 * character XML file that names them, and an extra-data XML file with weight, height and special
 * points. Every file is written under a temporary name through one SaveTransaction and read back
 * with the checks a loader makes. Commit is reached only after every file and the whole model have
 * passed, so a failed check puts nothing in place. SaveModel feeds CharacterWriter, which builds
 * the character text and the list of parts it must name. Every failure goes through Fail, which
 * keeps the message in mLastError and logs it.
 */
#include <Morvex/AvatarSaver.h>

#include <Kelvo/StringUtils.h>
#include <dtAnim/cal3dmodelwrapper.h>
#include <dtAnim/characterfilehandler.h>
#include <dtUtil/xmlreader.h>
#include <dtUtil/log.h>

#include <Cal3DIO/CoreModelCheck.h>
#include <Cal3DIO/PartFileCheck.h>
#include <Cal3DIO/XmlText.h>

#include <cal3d/coremodel.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include "SaveTransaction.h"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <ctime>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace Morvex
{
   namespace
   {
      const char* const LOG_SOURCE = "Morvex::AvatarSaver::SaveModel";
      const char* const SKELETON_NAME = "skeleton";
      const char* const EXTRA_DATA_SUFFIX = "_ZembrinInfo.xml";
      // Weight, height and a few dozen special points.
      const std::size_t EXTRA_DATA_MAX_BYTES = 1 << 20;

      // The overloads are chosen by pointer type, so the WritePart template picks the right part
      // kind and saver; the pointer itself is not read.
      Cal3DIO::PartKind KindOf(CalCoreSkeleton*) { return Cal3DIO::PartKind::SKELETON; }
      Cal3DIO::PartKind KindOf(CalCoreMesh*) { return Cal3DIO::PartKind::MESH; }
      Cal3DIO::PartKind KindOf(CalCoreMaterial*) { return Cal3DIO::PartKind::MATERIAL; }
      bool SaveCal3D(const std::string& path, CalCoreSkeleton* part, std::string& reason)
      {
         return Cal3DIO::SaveCoreSkeleton(path, *part, reason);
      }
      bool SaveCal3D(const std::string& path, CalCoreMesh* part, std::string& reason)
      {
         return Cal3DIO::SaveCoreMesh(path, *part, reason);
      }
      bool SaveCal3D(const std::string& path, CalCoreMaterial* part, std::string& reason)
      {
         return Cal3DIO::SaveCoreMaterial(path, *part, reason);
      }

      /// Saves a part under its temporary name and reads it back with the check
      /// every load makes, before it may replace anything.
      template <class Part>
      bool WritePart(const PendingFile& pending, Part* part, std::string& error)
      {
         std::string reason;
         if (!SaveCal3D(pending.temporary, part, reason))
         {
            error = WriteError(pending, reason);
            return false;
         }
         // CheckPartFile returns an empty reason for a file it accepts.
         reason = Cal3DIO::CheckPartFile(pending.temporary, KindOf(part));
         if (!reason.empty())
         {
            error = WriteError(pending, "it does not read back: " + reason);
            return false;
         }
         return true;
      }

      /// One part saved on its own, through its own transaction.
      template <class Part>
      bool SaveSinglePart(const std::string& path, Part* part)
      {
         // A null part writes nothing and reports success.
         if (part == nullptr)
         {
            return true;
         }
         SaveTransaction transaction;
         std::string error;
         // Commit runs only when the write and the read-back passed; the error text is dropped, so
         // callers see only the boolean.
         return WritePart(transaction.Add(path), part, error) && transaction.Commit(error);
      }

      /// A name as shown in a message: control characters and bytes that are not
      /// UTF-8 become '?'.
      std::string ShownName(const std::string& name)
      {
         std::string shown;
         for (std::size_t at = 0; at < name.size(); ++at)
         {
            // XmlCharacterLength gives the byte length of the UTF-8 character starting here, or 0
            // for an invalid one. A two-byte character is copied whole and at moves past both
            // bytes, with the loop's ++at covering the last.
            const std::size_t length = Cal3DIO::XmlCharacterLength(name, at);
            if (length == 0 || static_cast<unsigned char>(name[at]) < 0x20)
            {
               shown += '?';
               continue;
            }
            shown.append(name, at, length);
            at += length - 1;
         }
         return shown;
      }

      /// True for a name that XML can carry and that stays a plain file name in
      /// the character's folder once an extension is appended.
      bool IsSafePartName(const std::string& name)
      {
         // Any "..", even inside a name such as "arm..l", is refused, as is either slash.
         return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
                Cal3DIO::IsXmlSafeName(name);
      }

      /// name + extension, made unique among the files of one save by a numeric
      /// suffix, so that two parts of the same name do not overwrite each other.
      std::string UniqueFileName(const std::string& name, const std::string& extension,
                                 std::set<std::string>& usedNames)
      {
         std::string fileName = name + extension;
         // Example: when "Arm.x" is taken, a second part named Arm becomes "Arm_2.x" and a third
         // "Arm_3.x"; the chosen name is recorded so later parts avoid it.
         for (int suffix = 2; usedNames.count(fileName) != 0; ++suffix)
         {
            fileName = name + "_" + std::to_string(suffix) + extension;
         }
         usedNames.insert(fileName);
         return fileName;
      }

      /// Shortest text that reads back as the same float.
      std::string CoordinateText(float value)
      {
         // 32 bytes hold any float from to_chars, and the text is the shortest that parses back to
         // the same value; 0.1f gives "0.1".
         char buffer[32];
         const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
         return std::string(buffer, result.ptr);
      }

      std::string VectorText(const osg::Vec3f& vector)
      {
         return CoordinateText(vector.x()) + "," + CoordinateText(vector.y()) + "," + CoordinateText(vector.z());
      }

      std::string PointLine(SpecialPoint& point)
      {
         // Name and bone are escaped as attribute values; each vector is three comma-separated
         // coordinates without spaces.
         return "\t\t<poi  name=\"" + Kelvo::XmlAttributeValue(point.GetName()) +
                "\"  bone=\"" + Kelvo::XmlAttributeValue(point.GetBone()) +
                "\"  posAbs=\"" + VectorText(point.GetPosition()) + "\"  lookAt=\"" + VectorText(point.GetLookAt()) +
                "\"  lookUp=\"" + VectorText(point.GetLookUp()) + "\" />\n";
      }

      std::string ExtraDataText(const AvatarSaver::AvatarExtraData& record)
      {
         std::ostringstream text;
         // The text of asctime ends in a newline, so the timestamp element holds one before its
         // closing tag; weight and height use the stream's default six significant digits.
         text << "<zembrin_information>\n"
              << "<header>\n"
              << "<name>Zembrin_Information</name>\n"
              << "<description> Extra information containing avatar's weight, height, and special points name and "
                 "position</description>\n"
              << "<lastUpdateTimestamp>" << std::asctime(Kelvo::GetTime()) << "</lastUpdateTimestamp>\n"
              << "</header>\n\n"
              << "<!-- weight/kilograms --> \n"
              << "<weight>" << record.weight << "</weight>\n\n"
              << "<!-- height/meters --> \n"
              << "<height>" << record.height << "</height>\n\n"
              << "<pois>\n";
         const SpecialPointMap& points = record.specialPoints;
         // Moves from group to group by jumping past every entry of the current key with
         // upper_bound and writes one comment per group name. Within a group, entries keep the
         // multimap's order, so points come out in the multimap's overall order, the same order
         // PointNames gives.
         for (SpecialPointMap::const_iterator group = points.begin(); group != points.end();
              group = points.upper_bound(group->first))
         {
            text << "<!-- " << group->first << "--> \n";
            const std::pair<SpecialPointMap::const_iterator, SpecialPointMap::const_iterator> range =
               points.equal_range(group->first);
            for (SpecialPointMap::const_iterator point = range.first; point != range.second; ++point)
            {
               // A null entry is skipped, but its group comment is still written.
               if (point->second.valid())
               {
                  text << PointLine(*point->second);
               }
            }
            text << "\n";
         }
         text << "</pois>\n"
              << "</zembrin_information>\n";
         return text.str();
      }

      bool IsFinite(const osg::Vec3f& vector)
      {
         return std::isfinite(vector.x()) && std::isfinite(vector.y()) && std::isfinite(vector.z());
      }

      /// False with the reason when weight, height or a special point cannot be
      /// written as numbers and names a reader takes back.
      bool CheckExtraData(const AvatarSaver::AvatarExtraData& record, std::string& error)
      {
         // Checked before anything is written, so a failing value never reaches a file.
         if (!std::isfinite(record.weight) || !std::isfinite(record.height))
         {
            error = "The weight or the height is not a finite number; the character was not saved.";
            return false;
         }
         for (const SpecialPointMap::value_type& entry : record.specialPoints)
         {
            SpecialPoint* point = entry.second.get();
            if (point == nullptr)
            {
               // Null entries are skipped here as the writer skips them.
               continue;
            }
            // The first failing point ends the check, and its name is made printable for the
            // message.
            if (!Cal3DIO::IsXmlSafeName(point->GetName()) || !Cal3DIO::IsXmlSafeName(point->GetBone()))
            {
               error = "The special point \"" + ShownName(point->GetName()) + "\" has a name that cannot be saved.";
               return false;
            }
            if (!IsFinite(point->GetPosition()) || !IsFinite(point->GetLookAt()) || !IsFinite(point->GetLookUp()))
            {
               error = "The special point \"" + ShownName(point->GetName()) + "\" has a coordinate that is not a finite number.";
               return false;
            }
         }
         return true;
      }

      /// Collects what our reader sees of an extra-data file: its root element and
      /// the names of its special points, in order.
      class ExtraDataHandler : public dtUtil::XmlHandler
      {
      public:
         // Name of the first element met; it stays empty until then.
         std::string mRoot;
         // Name attributes of poi elements, in document order.
         std::vector<std::string> mPointNames;

      protected:
         void StartElement(const XMLCh* localName, const XMLCh*, const xercesc::Attributes& attributes) override
         {
            const std::string element = dtUtil::ToUtf8(localName);
            // The first element is the root; every later poi element, at any depth, adds its name.
            if (mRoot.empty())
            {
               mRoot = element;
            }
            else if (element == "poi")
            {
               mPointNames.push_back(dtUtil::AttributeValue(attributes, "name"));
            }
         }
      };

      std::vector<std::string> PointNames(const SpecialPointMap& points)
      {
         std::vector<std::string> names;
         for (const SpecialPointMap::value_type& entry : points)
         {
            if (entry.second.valid())
            {
               names.push_back(entry.second->GetName());
            }
         }
         return names;
      }

      /// Our loader checks a whole character once its parts are read; what it
      /// would refuse is not saved.
      bool ReadsBackWhole(CalCoreModel& core, std::string& error)
      {
         // Checks the in-memory model under the skeleton name that the character file uses.
         const Cal3DIO::ModelProblem problem = Cal3DIO::CheckCoreModel(core, SKELETON_NAME);
         if (!problem.reason.empty())
         {
            error = "The character would not read back (" +
                    (problem.file.empty() ? std::string() : ShownName(problem.file) + ": ") + ShownName(problem.reason) +
                    "); it was not saved.";
            return false;
         }
         return true;
      }

      // Always returns false, so callers can return it directly.
      bool ReadBackFailure(const PendingFile& file, const std::string& reason, std::string& error)
      {
         error = "The file \"" + file.final + "\" would not read back as written (" + reason +
                 "); the character was not saved.";
         return false;
      }

      /// Reads the written extra data back as a loader would.
      bool ReadsBackAsWritten(const PendingFile& file, const AvatarSaver::AvatarExtraData& record, std::string& error)
      {
         ExtraDataHandler handler;
         std::string reason;
         // Reads the temporary file, since the final one is not in place yet, with the size capped
         // at EXTRA_DATA_MAX_BYTES.
         if (!dtUtil::ReadXmlFile(file.temporary, EXTRA_DATA_MAX_BYTES, handler, reason))
         {
            return ReadBackFailure(file, reason, error);
         }
         // The names must match, in count and order, what PointNames gives for the record.
         if (handler.mRoot != "zembrin_information" || handler.mPointNames != PointNames(record.specialPoints))
         {
            return ReadBackFailure(file, "its special points differ", error);
         }
         return true;
      }

      /// How one kind of part is named in the character file.
      struct PartLine
      {
         const char* kind;
         const char* closing; ///< the material line has a blank before "/>"
      };
      // AddPart tells the two apart by address, so only these two objects may be passed; any other
      // PartLine would be taken for a material.
      const PartLine MESH = {"mesh", "\"/>\n"};
      const PartLine MATERIAL = {"material", "\" />\n"};

      /// Writes the Cal3D files of a character and collects the lines of its
      /// character file; Finish writes that file and the extra data and puts
      /// everything in place.
      class CharacterWriter
      {
      public:
         // Members are set up in declaration order, so mUsedNames and mExtensions are ready when
         // the skeleton's file name is chosen. The character and extra-data names are reserved
         // first, relative to the directory; both paths begin with it, as SaveModel derives the
         // directory from the same path.
         CharacterWriter(const std::string& path, const std::string& directory, Cal3DIO::PartFormat format)
            : mPath(path)
            , mDirectory(directory)
            , mExtraDataPath(AvatarSaver::GetExtraDataPath(path))
            , mUsedNames({path.substr(directory.size()), mExtraDataPath.substr(directory.size())})
            // A character file named like the skeleton must not be overwritten by it.
            , mExtensions(Cal3DIO::ExtensionsOf(format))
            , mSkeletonFile(UniqueFileName(SKELETON_NAME, mExtensions.skeleton, mUsedNames))
            , mText("<character name=\"Avatar\">\n<!-- skeleton --> \n<skeleton fileName=\"" +
                    Kelvo::XmlAttributeValue(mSkeletonFile) + "\"/>\n\n")
         {
         }

         bool AddSkeleton(CalCoreSkeleton* skeleton, std::string& error)
         {
            // The skeleton's file name was fixed in the constructor, ahead of every mesh and
            // material name.
            return WritePart(mTransaction.Add(mDirectory + mSkeletonFile), skeleton, error);
         }

         /// Saves a mesh or material and adds its line; a null part is skipped.
         template <class Part>
         bool AddPart(Part* part, const PartLine& kind, std::string& error)
         {
            if (part == nullptr)
            {
               return true;
            }
            // A refused name stops the save before a file for this part is added.
            if (!IsSafePartName(part->getName()))
            {
               error = std::string("The ") + kind.kind + " name \"" + ShownName(part->getName()) +
                       "\" cannot be used as a file name in the character's folder; the character was not saved.";
               return false;
            }
            const char* extension = &kind == &MESH ? mExtensions.mesh : mExtensions.material;
            const std::string fileName = UniqueFileName(part->getName(), extension, mUsedNames);
            if (!WritePart(mTransaction.Add(mDirectory + fileName), part, error))
            {
               return false;
            }
            // The line records both the possibly suffixed file name and the part's own name; the
            // same pair goes into mExpected for the read-back comparison.
            mText += std::string("<") + kind.kind + " fileName=\"" + Kelvo::XmlAttributeValue(fileName) + "\" name=\"" +
                     Kelvo::XmlAttributeValue(part->getName()) + kind.closing;
            (&kind == &MESH ? mExpected.mMeshes : mExpected.mMaterials).push_back({fileName, part->getName()});
            return true;
         }

         // Called once, between the mesh lines and the material lines.
         void BeginMaterials()
         {
            mText += "<!-- material --> \n";
         }

         /// Writes the extra data and the character file, reads both back as our
         /// loader reads them, and only then puts every file in place.
         bool Finish(const AvatarSaver::AvatarExtraData& record, std::string& error)
         {
            // Closing the element here makes mText the complete character file.
            mText += "</character>";
            const PendingFile& extraData = mTransaction.Add(mExtraDataPath);
            // The extra data is written and read back first; if it fails, the character file is
            // never added.
            if (!WriteWholeFile(extraData, ExtraDataText(record), error) || !ReadsBackAsWritten(extraData, record, error))
            {
               return false;
            }
            const PendingFile& character = mTransaction.Add(mPath);
            // Commit runs only after both files read back; every part was already checked by
            // AddSkeleton or AddPart.
            return WriteWholeFile(character, mText, error) && CharacterReadsBack(character, error) &&
                   mTransaction.Commit(error);
         }

      private:
         bool CharacterReadsBack(const PendingFile& file, std::string& error) const
         {
            dtAnim::CharacterFileHandler handler;
            std::string reason;
            if (!dtUtil::ReadXmlFile(file.temporary, dtAnim::CharacterFileHandler::MAX_FILE_BYTES, handler, reason))
            {
               return ReadBackFailure(file, reason, error);
            }
            // The loader's own handler and size cap are used, and the skeleton file and the mesh
            // and material lists must match exactly, order included.
            if (handler.mSkeletonFile != mSkeletonFile || handler.mMeshes != mExpected.mMeshes ||
                handler.mMaterials != mExpected.mMaterials)
            {
               return ReadBackFailure(file, "the parts it names differ", error);
            }
            return true;
         }

         std::string mPath;
         std::string mDirectory;
         std::string mExtraDataPath;
         std::set<std::string> mUsedNames;
         const Cal3DIO::PartExtensions& mExtensions;
         std::string mSkeletonFile;
         std::string mText;
         dtAnim::CharacterFileHandler mExpected; ///< the parts the character file must name
         SaveTransaction mTransaction;
      };
   }

   std::string AvatarSaver::GetExtraDataPath(const std::string& characterPath)
   {
      // Only a dot after the start of the file name counts as an extension: "dir.v/avatar.xml" and
      // "dir.v/avatar" both give "dir.v/avatar_ZembrinInfo.xml", and ".hidden" gives
      // ".hidden_ZembrinInfo.xml".
      const std::string::size_type nameStart = FileNameStart(characterPath);
      const std::string::size_type dot = characterPath.find_last_of('.');
      const bool hasExtension = dot != std::string::npos && dot > nameStart;
      return characterPath.substr(0, hasExtension ? dot : std::string::npos) + EXTRA_DATA_SUFFIX;
   }

   AvatarSaver::AvatarExtraData::AvatarExtraData(float weight, float height, const SpecialPointMap& specialPoints)
      : weight(weight)
      , height(height)
      , specialPoints(specialPoints)
   {
   }

   AvatarSaver::AvatarSaver() = default;

   AvatarSaver::AvatarSaver(const AvatarSaver& other) = default;

   AvatarSaver& AvatarSaver::operator=(const AvatarSaver& other) = default;

   AvatarSaver::~AvatarSaver() = default;

   bool AvatarSaver::SaveModel(const std::string& path, const dtAnim::Cal3DModelWrapper* model, AvatarExtraData& record,
                               Cal3DIO::PartFormat format)
   {
      // Each call starts with no error, so mLastError describes only this save.
      mLastError.clear();
      CalModel* calModel = model != nullptr ? model->GetCalModel() : nullptr;
      CalCoreModel* coreModel = model != nullptr ? model->GetCalCoreModel() : nullptr;
      // The skeleton comes from the instance model, while meshes and materials come from the core
      // model.
      CalCoreSkeleton* skeleton = calModel != nullptr ? calModel->getSkeleton()->getCoreSkeleton() : nullptr;
      if (coreModel == nullptr || skeleton == nullptr)
      {
         return Fail("There is no character to save.");
      }
      std::string error;
      // Extra data is checked before any part is written.
      if (!CheckExtraData(record, error))
      {
         return Fail(error);
      }
      std::string directory;
      ExtractAbsolutePath(path, directory);
      CharacterWriter writer(path, directory, format);
      bool written = writer.AddSkeleton(skeleton, error);
      const int meshCount = coreModel->getCoreMeshCount();
      // Each loop stops at the first failed part, leaving its message in error.
      for (int meshId = 0; written && meshId < meshCount; ++meshId)
      {
         written = writer.AddPart(coreModel->getCoreMesh(meshId), MESH, error);
      }
      // Called even after a failure; the text is then never written.
      writer.BeginMaterials();
      for (int materialId = 0; written && materialId < coreModel->getCoreMaterialCount(); ++materialId)
      {
         written = writer.AddPart(coreModel->getCoreMaterial(materialId), MATERIAL, error);
      }
      // The whole-model check runs after the parts reach their temporary names and before the
      // extra data and the character file are written.
      if (!written || !ReadsBackWhole(*coreModel, error) || !writer.Finish(record, error))
      {
         return Fail(error);
      }
      return true;
   }

   bool AvatarSaver::SaveExtraData(const std::string& path, AvatarExtraData& record)
   {
      mLastError.clear();
      std::string error;
      if (!CheckExtraData(record, error))
      {
         return Fail(error);
      }
      SaveTransaction transaction;
      // Written and committed without the read-back that SaveModel makes for the same text.
      if (!WriteWholeFile(transaction.Add(path), ExtraDataText(record), error) || !transaction.Commit(error))
      {
         return Fail(error);
      }
      return true;
   }

   bool AvatarSaver::SaveSkeleton(const std::string& path, CalCoreSkeleton* skeleton) const
   {
      // These three leave mLastError as it is and report failure only through the result; a null
      // part succeeds without writing.
      return SaveSinglePart(path, skeleton);
   }

   bool AvatarSaver::SaveMesh(const std::string& path, CalCoreMesh* mesh) const
   {
      return SaveSinglePart(path, mesh);
   }

   bool AvatarSaver::SaveMaterial(const std::string& path, CalCoreMaterial* material) const
   {
      return SaveSinglePart(path, material);
   }

   void AvatarSaver::ExtractAbsolutePath(const std::string& fullPath, std::string& outDirectory) const
   {
      // Everything before the file name as FileNameStart finds it, so directory plus file name
      // gives a path in the same folder.
      outDirectory = fullPath.substr(0, FileNameStart(fullPath));
   }

   bool AvatarSaver::Fail(const std::string& message)
   {
      // Keeps and logs the message at error level, and returns false so callers can return
      // Fail(...) directly.
      mLastError = message;
      dtUtil::Log::GetInstance().LogMessage(LOG_SOURCE, __LINE__, message, dtUtil::Log::LOG_ERROR);
      return false;
   }
}
