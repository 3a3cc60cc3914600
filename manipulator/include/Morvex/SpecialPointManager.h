#ifndef MORVEX_SPECIALPOINTMANAGER_H
#define MORVEX_SPECIALPOINTMANAGER_H

#include <Morvex/SpecialPoint.h>

#include <osg/Referenced>
#include <osg/Vec3f>

#include <functional>
#include <string>
#include <vector>

namespace Morvex
{
   /// The 21 special points of a model, grouped under "Head", "Hand" and "Leg".
   class SpecialPointManager : public osg::Referenced
   {
   public:
      /// Creates every point on the model; a null model gives an empty map.
      explicit SpecialPointManager(dtAnim::Cal3DModelWrapper* model);

      SpecialPointMap& GetSpecialPointMap() { return mSpecialPoints; }

      /// Moves the point of that name; an unknown name changes nothing.
      void SetPosition(const std::string& name, const osg::Vec3f& position);

      /// Drops the points for which gone is true and returns their names.
      std::vector<std::string> DropPoints(const std::function<bool(const SpecialPoint&)>& gone);

   protected:
      virtual ~SpecialPointManager();

   private:
      void Init(dtAnim::Cal3DModelWrapper* model);

      SpecialPointMap mSpecialPoints;
   };
}

#endif
