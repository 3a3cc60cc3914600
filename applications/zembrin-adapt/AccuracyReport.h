#ifndef ZEMBRIN_ADAPT_ACCURACYREPORT_H
#define ZEMBRIN_ADAPT_ACCURACYREPORT_H

#include <Morvex/AdaptationPipeline.h>

#include <dtCore/refptr.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace dtAnim
{
   class Cal3DModelWrapper;
}

/// What a saved figure really is, read back from its files as any reader
/// would: its body measures, the weight, bone lengths and special points it
/// was saved with, each beside the value that was asked for.
class AccuracyReport
{
public:
   /// reference: the figure before the adaptation, for the seam gaps, the
   /// cut segments and the mass; referenceWeight its weight in kilograms (not
   /// greater than 0 when unknown).
   AccuracyReport(const Morvex::AdaptationPipeline::Options& requested, dtAnim::Cal3DModelWrapper* reference,
                  double referenceWeight);

   /// Reads and measures the saved character, which the report names
   /// shownAs; false, with the reason, when it cannot be read back or a
   /// measure is not a finite number.
   bool Measure(const std::string& character, const std::string& shownAs, std::string& problem);

   double Stature() const;
   double Weight() const { return mWeight; }
   /// A body measure of the saved figure by key ("stature", "mass", ...); not
   /// a number when it has none. A mass that cannot be estimated (the input's
   /// weight unknown) is the weight the figure was saved with.
   double Measured(const std::string& key) const;
   double LargestSeamGap() const;

   void PrintText(std::ostream& out) const;
   void PrintJson(std::ostream& out) const;

private:
   /// One requested value and the one reached; a point has three of each.
   struct Line
   {
      std::string name;
      std::string unit;
      std::vector<double> requested;
      std::vector<double> achieved;
   };

   void CollectLines(dtAnim::Cal3DModelWrapper& saved, const std::string& extraData);

   Morvex::AdaptationPipeline::Options mRequested;
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> mReference;
   double mReferenceWeight;
   std::string mCharacter;
   std::vector<double> mMeasures;
   double mWeight;
   std::vector<Line> mLines;
};

#endif
