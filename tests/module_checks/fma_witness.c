/* A function that is one fused multiply-add, for checking that
 * no_fused_multiply_add.sh finds such an instruction and names it. */
float witness_fused_multiply_add(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
