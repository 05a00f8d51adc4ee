# Removes the gcov counts (*.gcda) under BUILD, so that a report counts only
# the runs that come after.
file(GLOB_RECURSE counts "${BUILD}/*.gcda")
if(counts)
  file(REMOVE ${counts})
endif()
