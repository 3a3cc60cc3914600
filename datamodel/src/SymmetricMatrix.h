#ifndef OSTREL_SYMMETRICMATRIX_H
#define OSTREL_SYMMETRICMATRIX_H

#include <cstddef>
#include <vector>

namespace Ostrel
{
   /// A small dense symmetric matrix (a covariance or correlation block), row
   /// by row, and the few decompositions the population statistics need.
   class SymmetricMatrix
   {
   public:
      explicit SymmetricMatrix(std::size_t size = 0)
         : mSize(size)
         , mValues(size * size, 0.0)
      {
      }

      std::size_t Size() const { return mSize; }
      double& operator()(std::size_t row, std::size_t column) { return mValues[row * mSize + column]; }
      double operator()(std::size_t row, std::size_t column) const { return mValues[row * mSize + column]; }

      /// Solves this * x = b by Cholesky decomposition; false when the matrix
      /// is not positive definite.
      bool Solve(const std::vector<double>& b, std::vector<double>& x) const;

      /// Eigenvalues in descending order and vectors[i], the unit eigenvector
      /// of values[i], by cyclic Jacobi rotations.
      void Eigen(std::vector<double>& values, std::vector<std::vector<double>>& vectors) const;

   private:
      std::size_t mSize;
      std::vector<double> mValues;
   };
}

#endif
