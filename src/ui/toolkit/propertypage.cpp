// PropertyPage keeps its logic in the header and in PropertySheet, which makes and switches pages.
#include "ui/toolkit/propertypage.h"
