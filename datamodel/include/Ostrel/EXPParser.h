#ifndef OSTREL_EXPPARSER_H
#define OSTREL_EXPPARSER_H

#include <osg/Referenced>

#include <map>
#include <string>

namespace Ostrel
{
   /// The segment masses of a RAMSIS export's mass section, by bone name.
   class EXPParser : public osg::Referenced
   {
   public:
      static EXPParser* GetInstance();

      /// Replaces the mass map by the mass section of the file (empty when the
      /// file cannot be opened or has no such section).
      void LoadMassData(const std::string& path);

      std::map<std::string, float>& GetBoneMassMap() { return mBoneMassMap; }

   protected:
      EXPParser();
      virtual ~EXPParser();

   private:
      /// Parses one entry line; the first mass read for a name is kept.
      void ProcessMassData(std::string& line);

      std::map<std::string, float> mBoneMassMap;
   };
}

#endif
