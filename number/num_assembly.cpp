#include "number/num_assembly.h"

bool get_best_jp_num_plate(std::vector<CombineJPResult> numVec, char (&smallNumPlate)[kJPNumTextSize],
                           char (&numPlate)[kJPNumTextSize], float& smallNumConf, float& numConf,
                           int32_t imWidth, int32_t imHeight, JPNumPlateFields& resykt, bool isNight) {
    (void)numVec; (void)smallNumPlate; (void)numPlate; (void)smallNumConf; (void)numConf;
    (void)imWidth; (void)imHeight; (void)resykt; (void)isNight;
    return false;
}
