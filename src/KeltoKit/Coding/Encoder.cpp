#include "KeltoKit/Coding/Encoder.hpp"
