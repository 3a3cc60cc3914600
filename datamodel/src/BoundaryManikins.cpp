/*
 * Builds boundary cases for a population: points on the ellipsoid of the key measures' joint
 * normal distribution that encloses a given share of it. Make takes unit directions from
 * Directions, turns them into standardised scores through the eigen decomposition of the key
 * correlations, scales them by the radius from CoverageRadius and returns means plus sd times
 * score. Radius measures any values by the same Mahalanobis distance.
 */
#include <Ostrel/BoundaryManikins.h>

#include <Ostrel/Population.h>

#include "SymmetricMatrix.h"

#include <cmath>

namespace Ostrel
{
   namespace
   {
      SymmetricMatrix KeyCorrelations(const Population& population, const std::vector<std::size_t>& keys)
      {
         SymmetricMatrix correlations(keys.size());
         for (std::size_t i = 0; i < keys.size(); ++i)
         {
            for (std::size_t j = 0; j < keys.size(); ++j)
            {
               correlations(i, j) = population.GetCorrelation(keys[i], keys[j]);
            }
         }
         return correlations;
      }

      /// The regularised lower incomplete gamma function P(a, x), by its series.
      double LowerGamma(double a, double x)
      {
         if (x <= 0.0)
         {
            return 0.0;
         }
         // The series is x^a e^-x / Gamma(a) times the sum of x^n / (a (a+1) ... (a+n)). Each term
         // is the last one times x / (a + n), and the loop ends once a term no longer changes the
         // sum in double precision, or after 1000 terms.
         double term = 1.0 / a;
         double sum = term;
         for (int n = 1; n < 1000 && term > sum * 1e-16; ++n)
         {
            term *= x / (a + n);
            sum += term;
         }
         return std::exp(-x + a * std::log(x) - std::lgamma(a)) * sum;
      }

      /// Unit directions in the principal frame: evenly spaced for two keys,
      /// otherwise the axes and, when asked, the diagonals.
      bool Directions(std::size_t dimensions, std::size_t count, std::vector<std::vector<double>>& directions,
                      std::string& error)
      {
         directions.clear();
         if (dimensions == 2 && count >= 3)
         {
            for (std::size_t k = 0; k < count; ++k)
            {
               // For count 4 the angles are 0, 90, 180 and 270 degrees, giving (1, 0), (0, 1),
               // (-1, 0) and (0, -1).
               const double angle = 2.0 * M_PI * double(k) / double(count);
               directions.push_back({std::cos(angle), std::sin(angle)});
            }
            return true;
         }
         const std::size_t axes = 2 * dimensions;
         // Each of the 2^d corners picks a sign per axis, scaled to unit length; from 16 keys up
         // no diagonals are offered. Example: three keys allow 6 or 6 + 8 = 14 cases.
         const std::size_t diagonals = dimensions < 16 ? std::size_t(1) << dimensions : 0;
         if (dimensions < 2 || (count != axes && count != axes + diagonals))
         {
            error = dimensions < 2 ? "boundary cases need at least two key measures"
                    : dimensions == 2
                       ? "two key measures need at least 3 boundary cases"
                       : std::to_string(dimensions) + " key measures take " + std::to_string(axes) +
                            " boundary cases (the principal axes) or " + std::to_string(axes + diagonals) +
                            " (axes and diagonals), not " + std::to_string(count);
            return false;
         }
         for (std::size_t axis = 0; axis < dimensions; ++axis)
         {
            for (double sign : {1.0, -1.0})
            {
               std::vector<double> direction(dimensions, 0.0);
               direction[axis] = sign;
               directions.push_back(direction);
            }
         }
         for (std::size_t corner = 0; count > axes && corner < diagonals; ++corner)
         {
            std::vector<double> direction;
            for (std::size_t axis = 0; axis < dimensions; ++axis)
            {
               direction.push_back(((corner >> axis) & 1 ? -1.0 : 1.0) / std::sqrt(double(dimensions)));
            }
            directions.push_back(direction);
         }
         return true;
      }
   }

   double BoundaryManikins::CoverageRadius(std::size_t dimensions, double coverage)
   {
      // The squared radius is the chi-square quantile; bisection on its
      // distribution function P(d/2, x/2).
      const double a = double(dimensions) / 2.0;
      double low = 0.0;
      double high = 1.0;
      // The chi-square distribution function of d degrees of freedom is P(d/2, x/2); high doubles
      // until it brackets the quantile, then 200 halvings narrow it. Example: for two keys that
      // function is 1 - exp(-x/2), so coverage 0.95 gives x of about 5.99 and a radius of about
      // 2.45.
      while (LowerGamma(a, high / 2.0) < coverage)
      {
         high *= 2.0;
      }
      for (int i = 0; i < 200; ++i)
      {
         const double middle = (low + high) / 2.0;
         (LowerGamma(a, middle / 2.0) < coverage ? low : high) = middle;
      }
      return std::sqrt((low + high) / 2.0);
   }

   bool BoundaryManikins::Make(const Population& population, const std::vector<std::size_t>& keys,
                               std::size_t count, double coverage, std::vector<std::vector<double>>& points,
                               std::string& error)
   {
      // Written negated so that a NaN coverage is refused as well.
      if (!(coverage > 0.0 && coverage < 1.0))
      {
         error = "the coverage must lie between 0 and 1";
         return false;
      }
      std::vector<std::vector<double>> directions;
      if (!Directions(keys.size(), count, directions, error))
      {
         return false;
      }
      std::vector<double> values;
      std::vector<std::vector<double>> axes;
      KeyCorrelations(population, keys).Eigen(values, axes);
      // Every eigenvalue goes under a square root below; the last one must exceed 1e-9, or the key
      // measures are refused as singular.
      if (!(values.back() > 1e-9))
      {
         error = "the key measures' correlations are singular";
         return false;
      }
      const double radius = CoverageRadius(keys.size(), coverage);
      points.clear();
      std::vector<double> centre;
      for (std::size_t key : keys)
      {
         centre.push_back(population.GetStatistics(key).mean);
      }
      // The centre, the keys' means, is always the first point, so points holds count + 1 rows
      // with one value per key.
      points.push_back(centre);
      for (const std::vector<double>& direction : directions)
      {
         std::vector<double> point = centre;
         for (std::size_t i = 0; i < keys.size(); ++i)
         {
            double score = 0.0;
            for (std::size_t k = 0; k < keys.size(); ++k)
            {
               // Eigenvector k, scaled by the square root of its eigenvalue, carries the unit
               // direction into standardised scores that follow the keys' correlations.
               score += axes[k][i] * std::sqrt(values[k]) * direction[k];
            }
            point[i] += population.GetStatistics(keys[i]).sd * radius * score;
         }
         points.push_back(point);
      }
      return true;
   }

   double BoundaryManikins::Radius(const Population& population, const std::vector<std::size_t>& keys,
                                   const std::vector<double>& values)
   {
      std::vector<double> scores;
      for (std::size_t i = 0; i < keys.size(); ++i)
      {
         const Population::Statistics& statistics = population.GetStatistics(keys[i]);
         scores.push_back((values[i] - statistics.mean) / statistics.sd);
      }
      std::vector<double> solved;
      // Solving the correlation system gives R^-1 z, and z times that is the squared Mahalanobis
      // distance. Example: two uncorrelated keys, each one sd above its mean, give scores (1, 1)
      // and a radius of about 1.41.
      if (!KeyCorrelations(population, keys).Solve(scores, solved))
      {
         return NAN;
      }
      double squared = 0.0;
      for (std::size_t i = 0; i < scores.size(); ++i)
      {
         squared += scores[i] * solved[i];
      }
      return std::sqrt(squared);
   }
}
