/*
 * Holds the special points of a model: a fixed number of head, hand and leg points, each stored
 * under its region's key. Init creates them from a model, SetPosition changes a point found by
 * name, and DropPoints removes the points that a predicate rejects.
 */
#include <Morvex/SpecialPointManager.h>

#include <Morvex/HandPoint.h>
#include <Morvex/HeadPoint.h>
#include <Morvex/LegPoint.h>

namespace Morvex
{
   namespace
   {
      // Each point class is constructed with indexes 0 to its count minus 1.
      const int HEAD_POINT_COUNT = 5;
      const int HAND_POINT_COUNT = 12;
      const int LEG_POINT_COUNT = 4;
   }

   SpecialPointManager::SpecialPointManager(dtAnim::Cal3DModelWrapper* model)
   {
      Init(model);
   }

   SpecialPointManager::~SpecialPointManager() = default;

   // An unknown name changes nothing. If several points share the name, only the first in
   // iteration order is changed.
   void SpecialPointManager::SetPosition(const std::string& name, const osg::Vec3f& position)
   {
      for (SpecialPointMap::value_type& entry : mSpecialPoints)
      {
         if (entry.second->GetName() == name)
         {
            entry.second->SetPosition(position);
            return;
         }
      }
   }

   // Returns the names of the removed points in iteration order.
   std::vector<std::string> SpecialPointManager::DropPoints(const std::function<bool(const SpecialPoint&)>& gone)
   {
      std::vector<std::string> dropped;
      for (SpecialPointMap::iterator entry = mSpecialPoints.begin(); entry != mSpecialPoints.end();)
      {
         if (gone(*entry->second))
         {
            dropped.push_back(entry->second->GetName());
            // erase returns the next element, so the iterator advances only when nothing was
            // removed.
            entry = mSpecialPoints.erase(entry);
         }
         else
         {
            ++entry;
         }
      }
      return dropped;
   }

   void SpecialPointManager::Init(dtAnim::Cal3DModelWrapper* model)
   {
      // A null model leaves the existing points in place; otherwise they are all cleared and
      // rebuilt.
      if (model == nullptr)
      {
         return;
      }
      mSpecialPoints.clear();
      for (int index = 0; index < HEAD_POINT_COUNT; ++index)
      {
         mSpecialPoints.emplace("Head", new HeadPoint(index, model));
      }
      for (int index = 0; index < HAND_POINT_COUNT; ++index)
      {
         mSpecialPoints.emplace("Hand", new HandPoint(index, model));
      }
      for (int index = 0; index < LEG_POINT_COUNT; ++index)
      {
         mSpecialPoints.emplace("Leg", new LegPoint(index, model));
      }
   }
}
