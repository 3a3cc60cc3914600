/*
 * Reads a population's body-measure statistics from a CSV file and answers questions about them
 * under a multivariate normal model. Load fills each measure's count, mean, standard deviation and
 * listed percentiles, plus the correlation matrix, and replaces the old population only when the
 * whole file checks out. The other methods index measures by position, so they need a successful
 * Load first. GetPercentile prefers a listed value, GetConditionalMeans regresses in standard
 * scores through a Cholesky solve, and Draw samples seeded persons through an eigen decomposition,
 * both through SymmetricMatrix.
 */
#include <Ostrel/Population.h>

#include "SymmetricMatrix.h"

#include <Kelvo/Paths.h>
#include <Kelvo/StringUtils.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

namespace Ostrel
{
   namespace
   {
      // Both GetPath and GetAvailable use it, so a name listed by one opens with the other.
      const char* const EXTENSION = ".csv";
      /// Columns before the percentiles and the correlations.
      const std::vector<std::string> LEADING = {"measure", "unit", "n", "mean", "sd"};

      // Cleans each comma-separated field with RemoveSpaces. getline yields no field after a
      // trailing comma, so one is added: "a,,b," gives "a", "", "b", "".
      std::vector<std::string> SplitFields(const std::string& line)
      {
         std::vector<std::string> fields;
         std::stringstream stream(line);
         for (std::string field; std::getline(stream, field, ',');)
         {
            fields.push_back(Kelvo::RemoveSpaces(field, " \t\r"));
         }
         if (!line.empty() && line.back() == ',')
         {
            fields.emplace_back();
         }
         return fields;
      }

      /// A percentile column's percent ("p5" gives 5).
      bool ReadPercentColumn(const std::string& column, double& percent)
      {
         // "p5" is accepted; "p", "p0", "p100" and "mean" are not, and in Load the first refused
         // column ends the run of percentile columns.
         return column.size() > 1 && column[0] == 'p' && Kelvo::ReadNumber(column.substr(1), percent) &&
                percent > 0.0 && percent < 100.0;
      }

      /// A standard normal number from two uniform ones (Box-Muller), so that a
      /// seed gives the same persons with every standard library.
      double StandardNormal(std::mt19937_64& engine)
      {
         const double scale = 1.0 / 18446744073709551616.0; // 2^-64
         // The half offset keeps u1 above zero so that log never sees 0. Each call uses two engine
         // outputs and keeps only the cosine branch.
         const double u1 = (double(engine()) + 0.5) * scale;
         const double u2 = (double(engine()) + 0.5) * scale;
         return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
      }
   }

   // For "adults" the path is the population folder followed by "adults.csv".
   std::string Population::GetPath(const std::string& name)
   {
      return Kelvo::GetPopulationFolder() + name + EXTENSION;
   }

   std::vector<std::string> Population::GetAvailable()
   {
      std::vector<std::string> names;
      std::error_code error;
      // The error_code form makes a missing or unreadable folder yield an empty list instead of
      // throwing.
      for (const auto& entry : std::filesystem::directory_iterator(Kelvo::GetPopulationFolder(), error))
      {
         if (entry.path().extension() == EXTENSION)
         {
            names.push_back(entry.path().stem().string());
         }
      }
      // Directory order is unspecified, so the names are sorted to give a stable list.
      std::sort(names.begin(), names.end());
      return names;
   }

   bool Population::Load(const std::string& path, std::string& error)
   {
      std::ifstream in(path);
      if (!in.is_open())
      {
         error = path + ": cannot be read";
         return false;
      }
      std::vector<std::string> columns;
      std::vector<double> percents;
      std::vector<Statistics> measures;
      std::vector<std::vector<double>> correlations;
      std::string description;
      int lineNumber = 0;
      // Prefixes the path and the current line number; the count includes comment and blank lines.
      auto fail = [&](const std::string& problem) {
         error = path + ":" + std::to_string(lineNumber) + ": " + problem;
         return false;
      };
      for (std::string line; std::getline(in, line);)
      {
         ++lineNumber;
         // Lines starting with '#' go into the description, one line each, wherever they stand in
         // the file.
         if (!line.empty() && line[0] == '#')
         {
            description += Kelvo::RemoveSpaces(line.substr(1), " \t\r") + "\n";
            continue;
         }
         if (line.find_first_not_of(" \t\r") == std::string::npos)
         {
            continue;
         }
         const std::vector<std::string> fields = SplitFields(line);
         // The first remaining line is the header, and its fields decide how every row is read.
         if (columns.empty())
         {
            columns = fields;
            if (columns.size() < LEADING.size() || !std::equal(LEADING.begin(), LEADING.end(), columns.begin()))
            {
               return fail("the header must begin with measure,unit,n,mean,sd");
            }
            double percent = 0.0;
            // Percentile columns are the ones right after sd that read as percents; the first that
            // does not starts the correlation columns. With
            // "measure,unit,n,mean,sd,p5,p95,stature,mass", the percents are 5 and 95 and the
            // correlation columns are stature and mass.
            for (std::size_t c = LEADING.size(); c < columns.size() && ReadPercentColumn(columns[c], percent); ++c)
            {
               percents.push_back(percent);
            }
            continue;
         }
         // Every row must have exactly as many fields as the header.
         if (fields.size() != columns.size())
         {
            return fail("the row has " + std::to_string(fields.size()) + " fields, the header " +
                        std::to_string(columns.size()));
         }
         Statistics statistics;
         statistics.name = fields[0];
         statistics.unit = fields[1];
         std::vector<double> numbers;
         // From column 2 on, every field must be a finite number: numbers[0] is n, numbers[1] the
         // mean, numbers[2] the sd, numbers[3 + p] percentile p, and the rest are the
         // correlations.
         for (std::size_t c = 2; c < fields.size(); ++c)
         {
            double number = 0.0;
            if (!Kelvo::ReadNumber(fields[c], number) || !std::isfinite(number))
            {
               return fail(columns[c] + " of " + statistics.name + " is not a number: " + fields[c]);
            }
            numbers.push_back(number);
         }
         // n is a count of subjects: a whole number that an int holds.
         if (!(numbers[2] > 0.0) || !(numbers[0] >= 2.0 && numbers[0] <= std::numeric_limits<int>::max()) ||
             numbers[0] != std::floor(numbers[0]))
         {
            return fail(statistics.name + ": the sd must be positive and n a whole number of at least 2");
         }
         // The range check above keeps this conversion within int.
         statistics.subjects = int(numbers[0]);
         statistics.mean = numbers[1];
         statistics.sd = numbers[2];
         for (std::size_t p = 0; p < percents.size(); ++p)
         {
            statistics.percentiles.emplace_back(percents[p], numbers[3 + p]);
         }
         // Index of the first correlation column. The row being read is row measures.size(), so
         // its own correlation column is first plus that index and must carry the row's name.
         const std::size_t first = LEADING.size() + percents.size();
         if (first + measures.size() >= columns.size() || columns[first + measures.size()] != statistics.name)
         {
            return fail(statistics.name + ": the correlation columns must name the measures in the order of the rows");
         }
         // numbers starts at field 2, so header column first maps to numbers[first - 2]. In the
         // example header first is 7, so the row's correlations are numbers[5] onward, one per
         // correlation column.
         correlations.emplace_back(numbers.begin() + (first - 2), numbers.end());
         measures.push_back(statistics);
      }
      // Rejects a file with no measure rows, and a matrix that is not square: there must be as
      // many correlation columns as rows.
      if (measures.empty() || columns.size() != LEADING.size() + percents.size() + measures.size())
      {
         return fail("there must be one correlation column per measure row");
      }
      for (std::size_t a = 0; a < measures.size(); ++a)
      {
         for (std::size_t b = 0; b < measures.size(); ++b)
         {
            const double r = correlations[a][b];
            // Each pair must agree both ways within 1e-9 and lie in [-1, 1], and the diagonal must
            // be exactly 1. The error carries no line number because the whole matrix is judged.
            if (std::fabs(r - correlations[b][a]) > 1e-9 || std::fabs(r) > 1.0 || (a == b && r != 1.0))
            {
               error = path + ": the correlations of " + measures[a].name + " and " + measures[b].name +
                       " are not a correlation matrix";
               return false;
            }
         }
      }
      // Members change only here, after every check, so a failed Load keeps the population loaded
      // before.
      mDescription = description;
      mMeasures = measures;
      mCorrelations = correlations;
      return true;
   }

   int Population::FindMeasure(const std::string& name) const
   {
      // Linear search; with repeated names the first row wins, and -1 means not found.
      for (std::size_t i = 0; i < mMeasures.size(); ++i)
      {
         if (mMeasures[i].name == name)
         {
            return int(i);
         }
      }
      return -1;
   }

   double Population::GetPercentile(std::size_t measure, double percent) const
   {
      // measure must be below the number of loaded measures.
      const Statistics& statistics = mMeasures[measure];
      for (const auto& listed : statistics.percentiles)
      {
         // A percent listed in the file is returned as read; any other percent uses the normal
         // model. Example: mean 175, sd 7 and percent 95 give 175 + 7 * 1.645, about 186.5.
         if (std::fabs(listed.first - percent) < 1e-9)
         {
            return listed.second;
         }
      }
      return statistics.mean + statistics.sd * NormalQuantile(percent / 100.0);
   }

   bool Population::GetConditionalMeans(const std::map<std::size_t, double>& given,
                                        const std::vector<std::size_t>& wanted, std::vector<double>& means) const
   {
      // In standard scores: z_wanted = R_wg R_gg^-1 z_given.
      std::vector<std::size_t> known;
      std::vector<double> scores;
      for (const auto& value : given)
      {
         known.push_back(value.first);
         // Standard score of each given value; the map's key order fixes the order of known and
         // scores.
         scores.push_back((value.second - mMeasures[value.first].mean) / mMeasures[value.first].sd);
      }
      // R_gg, the correlations among the given measures.
      SymmetricMatrix block(known.size());
      for (std::size_t i = 0; i < known.size(); ++i)
      {
         for (std::size_t j = 0; j < known.size(); ++j)
         {
            block(i, j) = mCorrelations[known[i]][known[j]];
         }
      }
      std::vector<double> weights;
      // weights = R_gg^-1 z_given. This fails when the block is not positive definite, for example
      // two given measures correlated at exactly 1, and means is then left untouched. With nothing
      // given, the block is empty, the solve succeeds, and every wanted mean is the plain mean.
      if (!block.Solve(scores, weights))
      {
         return false;
      }
      means.clear();
      for (std::size_t w : wanted)
      {
         // A wanted measure that is also given returns its given value.
         const auto fixed = given.find(w);
         if (fixed != given.end())
         {
            means.push_back(fixed->second);
            continue;
         }
         double score = 0.0;
         for (std::size_t i = 0; i < known.size(); ++i)
         {
            // Example: one given measure one sd above its mean has weight 1, so a wanted measure
            // correlated 0.8 with it gets mean + 0.8 sd.
            score += mCorrelations[w][known[i]] * weights[i];
         }
         means.push_back(mMeasures[w].mean + mMeasures[w].sd * score);
      }
      return true;
   }

   std::vector<std::vector<double>> Population::Draw(const std::vector<std::size_t>& measures, std::size_t count,
                                                     std::uint64_t seed) const
   {
      // x = mean + sd * (V sqrt(L) u) with R = V L V^T and u standard normal; the
      // eigen form stands a correlation matrix that rounding left barely
      // indefinite (a negative eigenvalue counts as zero).
      SymmetricMatrix correlations(measures.size());
      // R restricted to the drawn measures, in the order of measures.
      for (std::size_t i = 0; i < measures.size(); ++i)
      {
         for (std::size_t j = 0; j < measures.size(); ++j)
         {
            correlations(i, j) = mCorrelations[measures[i]][measures[j]];
         }
      }
      std::vector<double> values;
      std::vector<std::vector<double>> vectors;
      correlations.Eigen(values, vectors);
      // The same seed, measures and count give the same persons.
      std::mt19937_64 engine(seed);
      std::vector<std::vector<double>> persons;
      for (std::size_t p = 0; p < count; ++p)
      {
         std::vector<double> scores(measures.size(), 0.0);
         // Each person takes two engine outputs per eigenvalue, so each person's values depend on
         // every person drawn before it.
         for (std::size_t k = 0; k < values.size(); ++k)
         {
            // A slightly negative eigenvalue counts as zero, which avoids a NaN from sqrt.
            const double u = StandardNormal(engine) * std::sqrt(std::max(0.0, values[k]));
            for (std::size_t i = 0; i < measures.size(); ++i)
            {
               // vectors[k] is the k-th eigenvector, so this builds V sqrt(L) u one eigenvector at
               // a time.
               scores[i] += vectors[k][i] * u;
            }
         }
         std::vector<double> person;
         for (std::size_t i = 0; i < measures.size(); ++i)
         {
            // Turns the correlated standard score back into the measure's units.
            person.push_back(mMeasures[measures[i]].mean + mMeasures[measures[i]].sd * scores[i]);
         }
         persons.push_back(person);
      }
      return persons;
   }

   double Population::NormalQuantile(double p)
   {
      // Acklam's rational approximation, refined by one Halley step on erfc.
      static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
      static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01,  -1.328068155288572e+01};
      static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
      static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
      // p at or below 0 gives minus infinity, and p at or above 1 gives plus infinity.
      if (!(p > 0.0 && p < 1.0))
      {
         return p <= 0.0 ? -INFINITY : INFINITY;
      }
      double x = 0.0;
      const double low = 0.02425;
      // The tail branch, for p below 0.02425 or above 1 - 0.02425, works in q = sqrt(-2 log) of
      // the nearer tail's probability.
      if (p < low || p > 1.0 - low)
      {
         const double q = std::sqrt(-2.0 * std::log(p < low ? p : 1.0 - p));
         x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
             ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
         // The rational form gives the lower-tail value; the upper tail is its mirror image.
         x = p < low ? x : -x;
      }
      else
      {
         // The central branch works in the distance from the median.
         const double q = p - 0.5;
         const double r = q * q;
         x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
             (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
      }
      // e is how far the normal CDF at x misses p; the next two lines apply one Halley correction
      // using it.
      const double e = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
      const double u = e * std::sqrt(2.0 * M_PI) * std::exp(x * x / 2.0);
      return x - u / (1.0 + x * u / 2.0);
   }
}
