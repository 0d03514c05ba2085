/*
 * Instantiates the application template for the product's three equaliser sections.
 */
#include "application/SolvaneApplication.h"

template class TSolvaneApplication<VOR1E, RAD5, DIV3U>;
