#include "dotmatrix_device/DotMatrixImageRepository.h"

DotMatrixImageRepository dotMatrixImageRepository;
