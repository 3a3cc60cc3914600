#ifndef OSTREL_BOUNDARYMANIKINS_H
#define OSTREL_BOUNDARYMANIKINS_H

#include <cstddef>
#include <string>
#include <vector>

namespace Ostrel
{
   class Population;

   /// Boundary cases of a population after Bertilsson et al. (2011),
   /// "Multidimensional consideration of anthropometric diversity": in the
   /// standardised space of some key measures, the ellipse (ellipsoid for
   /// three keys or more) that holds the asked share of the population; the
   /// manikins lie on it along its principal axes and between them, and one
   /// more at its centre.
   class BoundaryManikins
   {
   public:
      /// Points of the key measures (population indices): the centre first,
      /// then count points on the ellipse. Two keys take any count from 3
      /// (evenly spaced angles from the first principal axis: 8 gives the
      /// axes and the directions halfway between them); d keys take 2d (the
      /// axes) or 2d + 2^d (also the diagonals between all of them). False,
      /// with the reason, for another count, a coverage outside (0, 1) or
      /// singular correlations.
      static bool Make(const Population& population, const std::vector<std::size_t>& keys, std::size_t count,
                       double coverage, std::vector<std::vector<double>>& points, std::string& error);

      /// The radius, in standard deviations of the principal axes, of the
      /// ellipsoid of the given number of normal measures that holds the
      /// coverage: the square root of the chi-square quantile.
      static double CoverageRadius(std::size_t dimensions, double coverage);

      /// The Mahalanobis distance of values of the key measures from their
      /// means (on the ellipse it equals CoverageRadius); not a number when
      /// the correlations are singular.
      static double Radius(const Population& population, const std::vector<std::size_t>& keys,
                           const std::vector<double>& values);
   };
}

#endif
