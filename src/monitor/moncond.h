#ifndef ZUVO_MONITOR_MONCOND_H
#define ZUVO_MONITOR_MONCOND_H

// A checkpoint condition as the command language builds it: a tree of comparisons and logical
// operators over registers and numbers.

enum {
    e_INV = 0,   // a leaf
    e_EQU = 1,
    e_NEQ = 2,
    e_GT = 3,
    e_LT = 4,
    e_GTE = 5,
    e_LTE = 6,
    e_AND = 7,
    e_OR = 8
};

typedef struct mon_cond_node_s {
    int operation;
    int value;
    int reg_num;   // memspace << 16 | register number
    int is_reg;
    int is_parenthesized;
    struct mon_cond_node_s *child1;
    struct mon_cond_node_s *child2;
} mon_cond_node_t;

// Frees a whole tree (null: nothing).
void mon_delete_conditional(mon_cond_node_t *cnode);

#endif
