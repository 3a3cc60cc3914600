#ifndef DTCORE_REFPTR_H
#define DTCORE_REFPTR_H

#include <osg/ref_ptr>

namespace dtCore
{
   /// Reference-counted pointer to an osg::Referenced object.
   template <class T>
   using RefPtr = osg::ref_ptr<T>;
}

#endif
