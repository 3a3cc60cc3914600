#ifndef DTCORE_POSITIONALLIGHT_H
#define DTCORE_POSITIONALLIGHT_H

#include <dtCore/transformable.h>

#include <osg/LightSource>
#include <osg/StateSet>
#include <osg/observer_ptr>

#include <string>

namespace dtCore
{
   /// A point light at the position of its transform.
   class PositionalLight : public Transformable
   {
   public:
      /// GLOBAL lights shine on the whole scene they are added to.
      enum LightingMode
      {
         GLOBAL = 0
      };

      PositionalLight(int lightNumber, const std::string& name, LightingMode mode);

      void SetDiffuse(float r, float g, float b, float a);
      void SetSpecular(float r, float g, float b, float a);
      void SetEnabled(bool enabled);

      void AddedToScene(Scene& scene) override;

   protected:
      ~PositionalLight() override = default;

   private:
      void ApplyEnabled();

      osg::ref_ptr<osg::LightSource> mLightSource;
      osg::observer_ptr<osg::StateSet> mSceneState;
      bool mEnabled;
   };
}

#endif
