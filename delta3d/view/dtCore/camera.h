#ifndef DTCORE_CAMERA_H
#define DTCORE_CAMERA_H

#include <dtCore/transformable.h>

#include <osg/Camera>

namespace dtCore
{
   /// The viewpoint of an application's view. Its transform (y forward, z up)
   /// becomes the OSG camera's view matrix.
   class Camera : public Transformable
   {
   public:
      /// Values of OSG's near/far computation: 0 keeps the planes as set.
      enum AutoNearFarCullingMode
      {
         NO_AUTO_NEAR_FAR = osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR,
         BOUNDING_VOLUME_NEAR_FAR = osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES,
         PRIMITIVE_NEAR_FAR = osg::CullSettings::COMPUTE_NEAR_FAR_USING_PRIMITIVES
      };

      explicit Camera(osg::Camera* camera);

      void SetTransform(const Transform& xform) override;

      void SetNearFarCullingMode(AutoNearFarCullingMode mode);

      void SetPerspectiveParams(double vfov, double aspectRatio, double nearClip, double farClip);
      /// False when the projection is not a perspective one.
      bool GetPerspectiveParams(double& vfov, double& aspectRatio, double& nearClip, double& farClip) const;

      osg::Camera* GetOSGCamera() { return mCamera.get(); }


   protected:
      ~Camera() override = default;

   private:
      osg::ref_ptr<osg::Camera> mCamera;
   };
}

#endif
