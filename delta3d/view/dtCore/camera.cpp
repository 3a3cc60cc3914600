/*
 * Wraps an OSG camera so that the engine's transform sets its view matrix, and passes the near/far
 * mode and perspective projection through to it.
 */
#include <dtCore/camera.h>

namespace dtCore
{
   Camera::Camera(osg::Camera* camera)
      : mCamera(camera)
   {
   }

   void Camera::SetTransform(const Transform& xform)
   {
      Transformable::SetTransform(xform);
      osg::Matrix world;
      xform.Get(world);
      // An OSG camera looks along its -z with y up; ours looks along y with z up.
      const osg::Matrix osgCameraToOurs = osg::Matrix::rotate(osg::PI_2, osg::X_AXIS);
      mCamera->setViewMatrix(osg::Matrix::inverse(osgCameraToOurs * world));
   }

   void Camera::SetNearFarCullingMode(AutoNearFarCullingMode mode)
   {
      // The cast holds because the enum's values are OSG's own.
      mCamera->setComputeNearFarMode(static_cast<osg::CullSettings::ComputeNearFarMode>(mode));
   }

   void Camera::SetPerspectiveParams(double vfov, double aspectRatio, double nearClip, double farClip)
   {
      mCamera->setProjectionMatrixAsPerspective(vfov, aspectRatio, nearClip, farClip);
   }

   bool Camera::GetPerspectiveParams(double& vfov, double& aspectRatio, double& nearClip, double& farClip) const
   {
      return mCamera->getProjectionMatrixAsPerspective(vfov, aspectRatio, nearClip, farClip);
   }
}
