/*
 * Reads a saved character back through the Cal3D database and its extra-data file, and sets what
 * was asked for beside what was saved. Measure must run first. It loads the figure, validates its
 * core skeleton and takes the saved weight from the extra data. It then fills mMeasures with the
 * body measures and builds mLines, one requested/achieved pair each for height, weight, every
 * target, every bone length and every point move. Stature, LargestSeamGap, Measured and the two
 * printers only read that state, and a missing value is NaN throughout, printed as "-" in text and
 * null in JSON.
 */
#include "AccuracyReport.h"

#include <Morvex/AvatarSaver.h>
#include <Morvex/FigureMeasurement.h>
#include <Ostrel/SkeletonValidator.h>

#include <dtAnim/cal3ddatabase.h>

#include <cal3d/corebone.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <limits>
#include <ostream>
#include <regex>
#include <sstream>

namespace
{
   // Marks a value with no measure. It is NaN rather than zero so it cannot be mistaken for a real
   // measure and passes the infinity check in Measure.
   const double NOT_MEASURED = std::numeric_limits<double>::quiet_NaN();

   // Returns the whole file as text. A file that cannot be opened gives an empty string, so the
   // regex searches on it simply find nothing.
   std::string ReadFile(const std::string& path)
   {
      std::ifstream in(path);
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
   }

   /// Numbers as text: metres to the micrometre, nothing for not a number.
   std::string Number(double value, const char* missing)
   {
      if (std::isnan(value))
      {
         return missing;
      }
      char text[32];
      // %.6g keeps six significant digits, so 1.8532174 is written 1.85322 and 0.0000123 is
      // written 1.23e-05.
      std::snprintf(text, sizeof text, "%.6g", value);
      return text;
   }

   // Joins the values with commas, writing each missing one as the marker; an empty list is the
   // marker alone. For example, {1.8, NaN} gives "1.8,-" and {} gives "-".
   std::string Values(const std::vector<double>& values, const char* missing)
   {
      std::string text;
      for (std::size_t i = 0; i < values.size(); ++i)
      {
         text += (i == 0 ? "" : ",") + Number(values[i], missing);
      }
      return values.empty() ? missing : text;
   }

   // A one-value line becomes a JSON scalar and a point becomes a JSON array, so stature reads 1.8
   // while a point not found reads [null,null,null].
   std::string JsonValues(const std::vector<double>& values)
   {
      return values.size() == 1 ? Number(values[0], "null") : "[" + Values(values, "null") + "]";
   }

   std::string JsonString(const std::string& text)
   {
      std::string quoted = "\"";
      for (char c : text)
      {
         if (c == '"' || c == '\\')
         {
            quoted += '\\';
         }
         // The cast keeps bytes of 0x80 and above, which are negative as signed char, out of the
         // escape branch.
         if (static_cast<unsigned char>(c) < 0x20)
         {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
            continue;
         }
         quoted += c;
      }
      return quoted + "\"";
   }
}

// The saved weight starts as NaN, so an extra-data file without a weight element leaves it not
// measured.
AccuracyReport::AccuracyReport(const Morvex::AdaptationPipeline::Options& requested,
                               dtAnim::Cal3DModelWrapper* reference, double referenceWeight)
   : mRequested(requested)
   , mReference(reference)
   , mReferenceWeight(referenceWeight)
   , mWeight(NOT_MEASURED)
{
}

bool AccuracyReport::Measure(const std::string& character, const std::string& shownAs, std::string& problem)
{
   mCharacter = shownAs;
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> saved = dtAnim::Cal3DDatabase::GetInstance().Load(character);
   // The landmarks are those of the body regions of the skeleton validated last.
   if (!saved.valid() ||
       !Ostrel::SkeletonValidator::GetInstance()->ValidateSkeletonModel(
          saved->GetCalModel()->getSkeleton()->getCoreSkeleton()))
   {
      problem = "the saved character could not be read back";
      return false;
   }
   // The extra data is searched as raw text rather than parsed. Only the first weight element
   // counts, and text that strtod cannot read becomes 0.
   const std::string extraData = ReadFile(Morvex::AvatarSaver::GetExtraDataPath(character));
   std::smatch weight;
   if (std::regex_search(extraData, weight, std::regex("<weight>([^<]*)</weight>")))
   {
      mWeight = std::strtod(weight[1].str().c_str(), nullptr);
   }
   // mMeasures is indexed by the FigureMeasurement::Measure enumeration, which Stature,
   // LargestSeamGap, Measured and both printers rely on.
   mMeasures = Morvex::FigureMeasurement(saved.get(), mReference.get(), mReferenceWeight).GetAll();
   // The lines use mWeight and mMeasures, so they can only be collected after both are set.
   CollectLines(*saved, extraData);
   // Not measured is NaN, written as nothing; infinity is no measure at all.
   const auto infinite = [](double value) { return std::isinf(value); };
   // NaN passes this check and only infinities fail it. The requested values are not checked here.
   bool finite = !std::isinf(mWeight) && std::none_of(mMeasures.begin(), mMeasures.end(), infinite);
   for (const Line& line : mLines)
   {
      finite = finite && std::none_of(line.achieved.begin(), line.achieved.end(), infinite);
   }
   if (!finite)
   {
      problem = "a measure of the saved character is not a finite number";
      return false;
   }
   return true;
}

double AccuracyReport::Measured(const std::string& key) const
{
   // Scans every measure for the key and skips NaN entries, so a key that exists but was not
   // measured falls through to the mass fallback or to NaN.
   for (std::size_t m = 0; m < mMeasures.size(); ++m)
   {
      if (key == Morvex::FigureMeasurement::GetKey(Morvex::FigureMeasurement::Measure(m)) &&
          !std::isnan(mMeasures[m]))
      {
         return mMeasures[m];
      }
   }
   // Without the input's weight the mass is the weight it was saved with.
   return key == "mass" ? mWeight : NOT_MEASURED;
}

void AccuracyReport::CollectLines(dtAnim::Cal3DModelWrapper& saved, const std::string& extraData)
{
   // A height or weight of 0 or less in the options means none was requested, and it prints as "-"
   // or null rather than 0.
   const double requestedHeight = mRequested.height > 0.0f ? mRequested.height : NOT_MEASURED;
   mLines.push_back({"stature", "m", {requestedHeight}, {Stature()}});
   const double requestedWeight = mRequested.weight > 0.0f ? mRequested.weight : NOT_MEASURED;
   mLines.push_back({"weight", "kg", {requestedWeight}, {mWeight}});
   // Measure targets beside what the saved figure measures.
   for (const auto& target : mRequested.targets)
   {
      // Each achieved value comes from Measured, so a mass target with no estimated mass is
      // compared with the saved weight.
      mLines.push_back(
         {"target " + target.first, target.first == "mass" ? "kg" : "m", {target.second}, {Measured(target.first)}});
   }
   // A bone's length is its segment's; a cut one's reaches the limb's new end.
   CalCoreModel* reference = mReference.valid() ? mReference->GetCalCoreModel() : nullptr;
   // When there is no reference figure, null is passed on to MeasureSegmentLength.
   for (const auto& length : mRequested.boneLengths)
   {
      mLines.push_back({"bone " + length.first, "m", {length.second},
                        {Morvex::FigureMeasurement::MeasureSegmentLength(*saved.GetCalCoreModel(), length.first,
                                                                         reference)}});
   }
   for (const auto& move : mRequested.pointMoves)
   {
      std::smatch position;
      // Each coordinate stays NaN unless the point's element is found in the extra data.
      std::vector<double> achieved(3, NOT_MEASURED);
      // Matches the first tag whose name attribute equals the point name and that has a posAbs
      // attribute later in the same tag, and captures its three comma-separated coordinates.
      if (std::regex_search(extraData, position,
                            std::regex("name=\"" + move.first + "\"[^>]*posAbs=\"([^,\"]+),([^,\"]+),([^\"]+)\"")))
      {
         for (int i = 0; i < 3; ++i)
         {
            achieved[i] = std::strtod(position[i + 1].str().c_str(), nullptr);
         }
      }
      mLines.push_back({"point " + move.first, "m", {move.second.x(), move.second.y(), move.second.z()}, achieved});
   }
}

double AccuracyReport::Stature() const
{
   // Until Measure has filled mMeasures the vector is empty, so stature (and the seam gap below)
   // is NaN.
   return mMeasures.empty() ? NOT_MEASURED : mMeasures[Morvex::FigureMeasurement::STATURE];
}

double AccuracyReport::LargestSeamGap() const
{
   return mMeasures.empty() ? NOT_MEASURED : mMeasures[Morvex::FigureMeasurement::SEAM_GAP];
}

void AccuracyReport::PrintText(std::ostream& out) const
{
   out << "Saved figure " << mCharacter << "\n";
   // std::left stays set for every later setw. The header leaves a blank 34-wide name column, then
   // a 26-wide requested column.
   out << std::left << std::setw(34) << "" << std::setw(26) << "requested"
       << "achieved\n";
   for (const Line& line : mLines)
   {
      // For a point, the requested column is "x,y,z", such as 0.1,-0.05,0.6. A name longer than 34
      // characters pushes the columns to the right rather than being cut.
      out << std::setw(34) << (line.name + " (" + line.unit + ")") << std::setw(26) << Values(line.requested, "-")
          << Values(line.achieved, "-") << "\n";
   }
   out << "Body measures\n";
   for (int m = 0; m < int(mMeasures.size()); ++m)
   {
      // Measure(m) turns the index back into the enumeration, so the label, unit and value stay in
      // the measure's own order.
      const auto measure = Morvex::FigureMeasurement::Measure(m);
      out << "  " << std::setw(26)
          << (std::string(Morvex::FigureMeasurement::GetLabel(measure)) + " (" +
              Morvex::FigureMeasurement::GetUnit(measure) + ")")
          << Number(mMeasures[m], "-") << "\n";
   }
}

void AccuracyReport::PrintJson(std::ostream& out) const
{
   // Written by hand as one object whose requested and achieved members use the same line names as
   // keys, followed by all body measures under their keys.
   out << "{\"file\": " << JsonString(mCharacter) << ", \"requested\": {";
   for (std::size_t i = 0; i < mLines.size(); ++i)
   {
      out << (i == 0 ? "" : ", ") << JsonString(mLines[i].name) << ": " << JsonValues(mLines[i].requested);
   }
   out << "}, \"achieved\": {";
   for (std::size_t i = 0; i < mLines.size(); ++i)
   {
      out << (i == 0 ? "" : ", ") << JsonString(mLines[i].name) << ": " << JsonValues(mLines[i].achieved);
   }
   out << "}, \"measures\": {";
   for (int m = 0; m < int(mMeasures.size()); ++m)
   {
      out << (m == 0 ? "" : ", ") << JsonString(Morvex::FigureMeasurement::GetKey(Morvex::FigureMeasurement::Measure(m)))
          << ": " << Number(mMeasures[m], "null");
   }
   out << "}}\n";
}
