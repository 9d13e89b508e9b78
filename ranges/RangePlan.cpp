// The draws a range's plan gives work to.
#include "ranges/RangePlan.h"

std::vector<int> workIndices(const RangePlan& plan)
{
    std::vector<int> indices;
    for (int i = 0; i < plan.count; ++i)
        if (plan.hasWork(i))
            indices.push_back(i);
    return indices;
}

