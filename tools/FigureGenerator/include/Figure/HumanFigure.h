#ifndef FIGURE_HUMANFIGURE_H
#define FIGURE_HUMANFIGURE_H

#include <Figure/SkinSurface.h>

#include <osg/Vec3d>

#include <map>
#include <string>
#include <vector>

namespace Figure
{
   /// What the figure is made from. Lengths in millimetres, mass in kilograms.
   struct FigureParameters
   {
      double height = 1750.0;
      double mass = 75.0;
      /// Factor on the body's cross-sections; 0 derives it from height and mass
      /// (1 for the body-mass index of 75 kg at 1.75 m).
      double girth = 0.0;
      /// Mesh resolution: 1 for the shipped samples; the skin point count grows
      /// with its square.
      int detail = 1;
   };

   /// Checks the parameters; an empty result means they are usable, otherwise it
   /// says what is wrong.
   std::string CheckParameters(const FigureParameters& parameters);

   /// The girth factor the figure uses for these parameters.
   double EffectiveGirth(const FigureParameters& parameters);

   /// One RAMSIS segment: a bone that starts at its joint.
   struct Bone
   {
      std::string name;
      std::string parent;          ///< empty for the root
      std::string korimo;          ///< the equivalent KORIMO bone
      std::string region;          ///< body region ("Torso", "LeftHand", ...)
      std::string meshRegion;      ///< mesh region (regions plus "LeftFoot", "RightFoot")
      char side;                   ///< 'L', 'R' or 'M'
      double massFraction;         ///< share of the body mass
      int degreesOfFreedom;
      osg::Vec3d joint;            ///< joint position, mm
      osg::Vec3d end;              ///< first child's joint, or the segment's tip
   };

   /// A special point that a converted character reads from one mesh vertex.
   struct Landmark
   {
      std::string segment;
      int vertex;
      int point;
   };

   /// What the figure measures as it is built, in millimetres: heights above
   /// the soles (stature, mean of both eyes' landmark points, of both shoulder,
   /// elbow and knee joints, the thighs' meeting point), span between the
   /// middle fingertips, breadth between the shoulder joints and across the
   /// hips at the hip joints' height, and the perimeter of the skin's section
   /// around the chest (midway between the two upper thoracic joints), the
   /// waist (at the lower lumbar joint) and the hips.
   struct TrueMeasures
   {
      double stature;
      double eyeHeight;
      double shoulderHeight;
      double elbowHeight;
      double crotchHeight;
      double kneeHeight;
      double span;
      double shoulderBreadth;
      double hipBreadth;
      double chestCircumference;
      double waistCircumference;
      double hipCircumference;
   };

   /// A standing adult in the RAMSIS export frame: millimetres, z up, origin
   /// between the hip joints, facing -x, left side toward -y, arms stretched out
   /// sideways with the palms down. The soles touch z = -0.515 H and the crown
   /// is at +0.485 H, so the figure is exactly its height tall.
   class HumanFigure
   {
   public:
      explicit HumanFigure(const FigureParameters& parameters);

      const FigureParameters& GetParameters() const { return mParameters; }
      const std::vector<Bone>& GetBones() const { return mBones; }
      const SkinSurface& GetSkin() const { return mSkin; }
      /// Each segment's faces in the order they are written, so that the
      /// converter numbers the landmark vertices as required.
      const std::vector<std::vector<SkinFace>>& GetSegmentFaces() const { return mSegmentFaces; }
      const std::vector<Landmark>& GetLandmarks() const { return mLandmarks; }

      int SegmentIndex(const std::string& name) const;

      TrueMeasures GetTrueMeasures() const;

   private:
      void OrderSegmentFaces();

      FigureParameters mParameters;
      std::vector<Bone> mBones;
      std::map<std::string, int> mIndex;
      SkinSurface mSkin;
      std::vector<std::vector<SkinFace>> mSegmentFaces;
      std::vector<Landmark> mLandmarks;

      friend class FigureBuilder;
   };
}

#endif
