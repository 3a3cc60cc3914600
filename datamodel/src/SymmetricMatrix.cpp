/*
 * Provides the two decompositions on the row-major matrix. Solve factors it as L L^T and then runs
 * forward and back substitution. Eigen diagonalizes a copy by cyclic Jacobi rotations and
 * accumulates the rotations into the eigenvectors. Population uses Solve for conditional means and
 * Eigen for drawing correlated persons.
 */
#include "SymmetricMatrix.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Ostrel
{
   bool SymmetricMatrix::Solve(const std::vector<double>& b, std::vector<double>& x) const
   {
      const std::size_t n = mSize;
      // Lower factor L with this = L L^T.
      std::vector<double> l(n * n, 0.0);
      for (std::size_t i = 0; i < n; ++i)
      {
         for (std::size_t j = 0; j <= i; ++j)
         {
            // Only entries with j <= i are read, so the upper triangle does not affect the result.
            double sum = (*this)(i, j);
            for (std::size_t k = 0; k < j; ++k)
            {
               sum -= l[i * n + k] * l[j * n + k];
            }
            if (i == j)
            {
               // A pivot not above 1e-12 means the matrix is not positive definite or is nearly
               // singular, and x is not written. For example, [[1,1],[1,1]] fails at the second
               // pivot, 1 - 1 * 1 = 0.
               if (!(sum > 1e-12))
               {
                  return false;
               }
               l[i * n + i] = std::sqrt(sum);
            }
            else
            {
               l[i * n + j] = sum / l[j * n + j];
            }
         }
      }
      std::vector<double> y(n);
      // Forward substitution solves L y = b; b needs n entries.
      for (std::size_t i = 0; i < n; ++i)
      {
         double sum = b[i];
         for (std::size_t k = 0; k < i; ++k)
         {
            sum -= l[i * n + k] * y[k];
         }
         y[i] = sum / l[i * n + i];
      }
      x.assign(n, 0.0);
      // Back substitution solves L^T x = y, reading L^T(i, k) as l[k * n + i]. The i-- > 0 form
      // counts from n - 1 down to 0 without unsigned wrap-around. An empty matrix yields an empty
      // x and true.
      for (std::size_t i = n; i-- > 0;)
      {
         double sum = y[i];
         for (std::size_t k = i + 1; k < n; ++k)
         {
            sum -= l[k * n + i] * x[k];
         }
         x[i] = sum / l[i * n + i];
      }
      return true;
   }

   void SymmetricMatrix::Eigen(std::vector<double>& values, std::vector<std::vector<double>>& vectors) const
   {
      const std::size_t n = mSize;
      std::vector<double> a = mValues;
      // v starts as the identity and collects every rotation, so its columns end up as the
      // eigenvectors.
      std::vector<double> v(n * n, 0.0);
      for (std::size_t i = 0; i < n; ++i)
      {
         v[i * n + i] = 1.0;
      }
      // At most 100 sweeps; the loop ends early once the sum of squared upper off-diagonal entries
      // falls below 1e-30.
      for (int sweep = 0; sweep < 100; ++sweep)
      {
         double off = 0.0;
         for (std::size_t p = 0; p < n; ++p)
         {
            for (std::size_t q = p + 1; q < n; ++q)
            {
               off += a[p * n + q] * a[p * n + q];
            }
         }
         if (off < 1e-30)
         {
            break;
         }
         for (std::size_t p = 0; p < n; ++p)
         {
            for (std::size_t q = p + 1; q < n; ++q)
            {
               const double apq = a[p * n + q];
               // An entry already near zero needs no rotation, and it would make the division for
               // theta blow up.
               if (std::fabs(apq) < 1e-300)
               {
                  continue;
               }
               const double theta = (a[q * n + q] - a[p * n + p]) / (2.0 * apq);
               // t is the smaller-magnitude root of t^2 + 2 theta t - 1 = 0, the tangent of the
               // rotation; c and s are its cosine and sine. Example: [[1, 0.5], [0.5, 1]] gives
               // theta 0, t 1 and c = s = 0.7071, and the diagonal becomes 0.5 and 1.5.
               const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
               const double c = 1.0 / std::sqrt(t * t + 1.0);
               const double s = t * c;
               // Columns p and q of a are rotated first, then rows p and q, giving J^T A J.
               for (std::size_t k = 0; k < n; ++k)
               {
                  const double akp = a[k * n + p];
                  const double akq = a[k * n + q];
                  a[k * n + p] = c * akp - s * akq;
                  a[k * n + q] = s * akp + c * akq;
               }
               for (std::size_t k = 0; k < n; ++k)
               {
                  const double apk = a[p * n + k];
                  const double aqk = a[q * n + k];
                  a[p * n + k] = c * apk - s * aqk;
                  a[q * n + k] = s * apk + c * aqk;
               }
               // V becomes V J, which keeps the original matrix equal to V D V^T.
               for (std::size_t k = 0; k < n; ++k)
               {
                  const double vkp = v[k * n + p];
                  const double vkq = v[k * n + q];
                  v[k * n + p] = c * vkp - s * vkq;
                  v[k * n + q] = s * vkp + c * vkq;
               }
            }
         }
      }
      std::vector<std::size_t> order(n);
      std::iota(order.begin(), order.end(), 0);
      // Sorted by diagonal, largest first, so the 2 by 2 example returns 1.5 and then 0.5.
      std::sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return a[i * n + i] > a[j * n + j]; });
      values.clear();
      vectors.assign(n, std::vector<double>(n));
      for (std::size_t c = 0; c < n; ++c)
      {
         values.push_back(a[order[c] * n + order[c]]);
         for (std::size_t r = 0; r < n; ++r)
         {
            // Column order[c] of v becomes vectors[c], so each eigenvector is stored as a row,
            // which is how Draw reads it.
            vectors[c][r] = v[r * n + order[c]];
         }
      }
   }
}
