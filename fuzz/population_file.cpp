// The reader of population statistics files, and what is computed from a file
// it accepts: percentiles, conditional means, boundary cases and random persons
// of its first measures.
#include <Ostrel/BoundaryManikins.h>
#include <Ostrel/Population.h>

#include "FuzzSupport.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
   Ostrel::Population population;
   std::string error;
   if (!population.Load(ZembrinFuzz::WriteScratch("population.csv", data, size), error))
   {
      return 0;
   }
   const std::size_t count = std::min<std::size_t>(population.GetMeasureCount(), 3);
   std::vector<std::size_t> measures;
   for (std::size_t m = 0; m < count; ++m)
   {
      measures.push_back(m);
      for (const double percent : {1.0, 5.0, 37.5, 50.0, 99.0})
      {
         population.GetPercentile(m, percent);
      }
   }
   if (count < 2)
   {
      return 0;
   }
   std::vector<double> means;
   population.GetConditionalMeans({{0, population.GetStatistics(0).mean}}, measures, means);
   std::vector<std::vector<double>> points;
   const std::vector<std::size_t> keys(measures.begin(), measures.begin() + 2);
   if (Ostrel::BoundaryManikins::Make(population, keys, 8, 0.9, points, error))
   {
      Ostrel::BoundaryManikins::Radius(population, keys, points.back());
   }
   population.Draw(measures, 4, 7);
   return 0;
}
