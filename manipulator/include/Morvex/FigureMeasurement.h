#ifndef MORVEX_FIGUREMEASUREMENT_H
#define MORVEX_FIGUREMEASUREMENT_H

#include <cal3d/vector.h>

#include <string>
#include <vector>

class CalCoreModel;

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   /// Body measures of a character as its skeleton poses it (the figure the
   /// renderer shows and a reload of the saved files gives), in metres.
   ///
   /// Landmarks come from the special points (eyes, middle fingertips) and from
   /// the body regions of the skeleton last validated (joints of the arm, leg
   /// and torso bones, the meshes of the torso and the legs):
   /// - stature: the vertical extent of the posed vertices including the plane
   ///   z = 0, the height the character is saved with; the floor is the lowest
   ///   posed vertex (or z = 0 when the figure stands above it);
   /// - eye, shoulder, elbow, crotch and knee height: above the floor, to the
   ///   mean of the two eye points, of the two shoulder joints (first arm bone),
   ///   the two elbow joints (second arm bone), the lowest vertex of the torso
   ///   meshes, and the two knee joints (second leg bone);
   /// - span: horizontal distance between the two middle fingertips;
   /// - shoulder breadth: horizontal distance between the shoulder joints;
   /// - chest, waist and hip circumference: the perimeter of the convex hull of
   ///   the horizontal section through the torso and leg meshes, as a tape lies
   ///   around it, at the height midway between the fourth and fifth torso
   ///   joints, at the second torso joint, and at the hip joints (first leg
   ///   bone); hip breadth is that hip section's extent from one hip joint
   ///   toward the other;
   /// - seam gap: with a reference (the same character before a change), the
   ///   largest distance between two posed vertices that lay on the same point
   ///   in the reference's bind pose; vertices are matched by mesh name,
   ///   submesh and index.
   /// A measure whose landmarks the character lacks is not a number.
   class FigureMeasurement
   {
   public:
      enum Measure
      {
         STATURE,
         EYE_HEIGHT,
         SHOULDER_HEIGHT,
         ELBOW_HEIGHT,
         CROTCH_HEIGHT,
         KNEE_HEIGHT,
         SPAN,
         SHOULDER_BREADTH,
         HIP_BREADTH,
         CHEST_CIRCUMFERENCE,
         WAIST_CIRCUMFERENCE,
         HIP_CIRCUMFERENCE,
         SEAM_GAP,
         MEASURE_COUNT
      };

      /// Measures the model now; the seam gap only when a reference is given
      /// (it may be the model itself: then the gaps its skeleton opens).
      explicit FigureMeasurement(dtAnim::Cal3DModelWrapper* model, dtAnim::Cal3DModelWrapper* reference = nullptr);

      /// The measure in metres, or not a number.
      double Get(Measure measure) const { return mValues[measure]; }
      /// Every measure, in the order of Measure.
      std::vector<double> GetAll() const { return std::vector<double>(mValues, mValues + MEASURE_COUNT); }

      /// "Stature", "Eye height", ... as shown to the user.
      static const char* GetLabel(Measure measure);
      /// "stature", "eye_height", ... for scripts.
      static const char* GetKey(Measure measure);

      /// The stature alone: one pass over the posed vertices.
      static float MeasurePosedHeight(CalCoreModel& model);

   private:
      void PoseAll(CalCoreModel& model);
      void MeasureLandmarks(dtAnim::Cal3DModelWrapper& model);
      void MeasureSections(CalCoreModel& model);
      void MeasureSeams(CalCoreModel& model, CalCoreModel& reference);
      /// Posed position of a named bone's joint; false when there is no such bone.
      bool Joint(CalCoreModel& model, const std::string& bone, CalVector& joint) const;

      /// Posed vertices, mesh by mesh and submesh by submesh.
      std::vector<CalVector> mPosed;
      /// Where each mesh's submeshes begin in mPosed.
      std::vector<std::vector<std::size_t>> mStart;
      float mFloor;
      double mValues[MEASURE_COUNT];
   };
}

#endif
