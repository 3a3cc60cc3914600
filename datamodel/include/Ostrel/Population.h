#ifndef OSTREL_POPULATION_H
#define OSTREL_POPULATION_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Ostrel
{
   /// Anthropometric statistics of one population (zembrin_data/population/
   /// NAME.csv): per measure its unit, mean, standard deviation and listed
   /// percentiles, and the correlations between measures. The measures are
   /// taken as jointly normal: percentiles between the listed ones, values
   /// conditional on others and random persons follow from that model.
   /// Measures are named and indexed as in the file (the survey's names).
   class Population
   {
   public:
      struct Statistics
      {
         std::string name;
         std::string unit;
         int subjects = 0;
         double mean = 0.0;
         double sd = 0.0;
         /// Percent and value, as listed in the file.
         std::vector<std::pair<double, double>> percentiles;
      };

      /// The file of a population name: zembrin_data/population/NAME.csv.
      static std::string GetPath(const std::string& name);
      /// The names of the populations shipped in zembrin_data/population.
      static std::vector<std::string> GetAvailable();

      /// Reads a statistics file; false, with the line and what is wrong with
      /// it, when it cannot be read or is inconsistent (nothing is kept then).
      bool Load(const std::string& path, std::string& error);

      /// The file's comment lines (its source and limits), without the '#'.
      const std::string& GetDescription() const { return mDescription; }
      std::size_t GetMeasureCount() const { return mMeasures.size(); }
      /// Index of a measure, or -1.
      int FindMeasure(const std::string& name) const;
      const Statistics& GetStatistics(std::size_t measure) const { return mMeasures[measure]; }
      double GetCorrelation(std::size_t a, std::size_t b) const { return mCorrelations[a][b]; }

      /// The value below which the given percentage of the population lies:
      /// the file's own percentile where it lists that one, otherwise the
      /// normal distribution's (mean + z * sd).
      double GetPercentile(std::size_t measure, double percent) const;

      /// The conditional means of the wanted measures given values of others
      /// (Gaussian conditioning on means, SDs and correlations); a given
      /// measure that is also wanted keeps its value. False when the given
      /// measures' correlations are singular.
      bool GetConditionalMeans(const std::map<std::size_t, double>& given, const std::vector<std::size_t>& wanted,
                               std::vector<double>& means) const;

      /// Persons drawn from the multivariate normal distribution of the
      /// measures: one row of values per person, in the order of measures.
      /// The same seed gives the same persons on every machine.
      std::vector<std::vector<double>> Draw(const std::vector<std::size_t>& measures, std::size_t count,
                                            std::uint64_t seed) const;

      /// The standard normal quantile: the z below which a fraction p lies.
      static double NormalQuantile(double p);

   private:
      std::string mDescription;
      std::vector<Statistics> mMeasures;
      std::vector<std::vector<double>> mCorrelations;
   };
}

#endif
