#ifndef ZUVO_FRAME_TRANSLATE_H
#define ZUVO_FRAME_TRANSLATE_H

// Text ids of option descriptions, parameter names and some messages.
typedef int translate_id_t;

// No text: an option without a parameter name.
#define IDCLS_UNUSED 65537

// The engine lists the SID engine option's help is built from.
#define IDCLS_SID_ENGINES_BRISK 69338
#define IDCLS_SID_ENGINES_SIDRA 69348
#define IDCLS_SID_ENGINES_DTV 69358
#define IDCLS_SID_ENGINES_SIDRA_FP 69368

// Ids of the SID engine option's help, built at run time from the engine lists.
#define IDCLS_SPECIFY_SIDCART_ENGINE_MODEL 16777213
#define IDCLS_SPECIFY_SID_ENGINE_MODEL 16777214
#define IDCLS_SPECIFY_SIDDTV_ENGINE_MODEL 16777215

// The id's text, owned by the table (the built texts by this module until the next such call);
// null for an id that has none.
const char *translate_text(translate_id_t id);

#endif
