#include "FigureFacing.h"

#include <cal3d/corebone.h>
#include <cal3d/coreskeleton.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace
{
   /// Toes lie this share of the skeleton's height above its lowest bone, at most.
   const float TOE_BAND = 0.1f;
   /// An ankle lies at least this share of the height above its toes.
   const float ANKLE_RISE = 0.02f;
   /// A foot shorter than this share of the height points nowhere clearly.
   const float SHORTEST_FOOT = 0.03f;

   osg::Vec3 Horizontal(const osg::Vec3& v)
   {
      return osg::Vec3(v.x(), v.y(), 0.0f);
   }

   osg::Vec3 Position(CalCoreBone& bone)
   {
      const CalVector& t = bone.getTranslationAbsolute();
      return osg::Vec3(t.x, t.y, t.z);
   }

   /// A direction when the pieces agree: their sum is most of their lengths.
   bool Agreed(const std::vector<osg::Vec3>& directions, osg::Vec3& facing)
   {
      osg::Vec3 sum;
      for (const osg::Vec3& direction : directions)
      {
         sum += direction;
      }
      if (directions.empty() || sum.length() < 0.5f * float(directions.size()))
      {
         return false;
      }
      facing = sum / sum.length();
      return true;
   }
}

namespace FigureFacing
{
   const osg::Vec3 DEFAULT(0.0f, -1.0f, 0.0f);

   bool FromFeet(CalCoreSkeleton& skeleton, osg::Vec3& facing)
   {
      // Bind pose positions, from the bones' own offsets.
      skeleton.calculateState();
      const std::vector<CalCoreBone*>& bones = skeleton.getVectorCoreBone();
      float lowest = std::numeric_limits<float>::max();
      float highest = -std::numeric_limits<float>::max();
      for (CalCoreBone* bone : bones)
      {
         lowest = std::min(lowest, bone->getTranslationAbsolute().z);
         highest = std::max(highest, bone->getTranslationAbsolute().z);
      }
      const float height = highest - lowest;
      if (bones.empty() || !(height > 0.0f))
      {
         return false;
      }
      // Per ankle the toe furthest from it: a heel bone points backwards.
      std::map<int, osg::Vec3> footByAnkle;
      for (CalCoreBone* toe : bones)
      {
         if (!toe->getListChildId().empty() || toe->getTranslationAbsolute().z > lowest + TOE_BAND * height)
         {
            continue;
         }
         int ankle = toe->getParentId();
         while (ankle >= 0 && skeleton.getCoreBone(ankle)->getTranslationAbsolute().z <
                                 toe->getTranslationAbsolute().z + ANKLE_RISE * height)
         {
            ankle = skeleton.getCoreBone(ankle)->getParentId();
         }
         if (ankle < 0)
         {
            continue;
         }
         const osg::Vec3 foot = Horizontal(Position(*toe) - Position(*skeleton.getCoreBone(ankle)));
         if (foot.length() > footByAnkle[ankle].length())
         {
            footByAnkle[ankle] = foot;
         }
      }
      std::vector<osg::Vec3> directions;
      for (const auto& foot : footByAnkle)
      {
         if (foot.second.length() >= SHORTEST_FOOT * height)
         {
            directions.push_back(foot.second / foot.second.length());
         }
      }
      return Agreed(directions, facing);
   }

   bool FromEyes(const std::map<std::string, osg::Vec3f>& points, osg::Vec3& facing)
   {
      for (const char* name : {"LeftEye", "RightEye", "LeftEar", "RightEar"})
      {
         if (points.count(name) == 0)
         {
            return false;
         }
      }
      const osg::Vec3 eyes = (points.at("LeftEye") + points.at("RightEye")) * 0.5f;
      const osg::Vec3 ears = (points.at("LeftEar") + points.at("RightEar")) * 0.5f;
      const osg::Vec3 forward = Horizontal(eyes - ears);
      if (!(forward.length() > 0.0f))
      {
         return false;
      }
      facing = forward / forward.length();
      return true;
   }
}
