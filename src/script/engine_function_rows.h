// The Engine operator's engine functions, one row each in binding-table order:
//   ENGINE_FUNCTION(Id, SCRIPT_NAME, arity, c_name, c_arity)
// Id names it in EngineFunction; scripts call SCRIPT_NAME with `arity` arguments; the
// host implements it as the C function c_name taking the first c_arity of them, and
// exported scripts call it by that name. The including file defines ENGINE_FUNCTION, gets
// one expansion per row and undefines it again. Nothing is included here, so that the
// generated code of an export can expand the rows without any other name in scope.
ENGINE_FUNCTION(Gather, GATHER, 2, eng_gather, 2)
ENGINE_FUNCTION(Render, RENDER, 2, eng_render, 2)
ENGINE_FUNCTION(Clear, CLEAR, 2, eng_clear, 1)
ENGINE_FUNCTION(GetChan, GET_CHAN, 1, eng_get_chan, 1)
ENGINE_FUNCTION(SetChan, SET_CHAN, 2, eng_set_chan, 2)
ENGINE_FUNCTION(SetRt, SET_RT, 1, eng_set_rt, 1)
ENGINE_FUNCTION(DefRt, DEF_RT, 3, eng_def_rt, 3)
ENGINE_FUNCTION(Stretch, STRETCH, 2, eng_stretch, 2)
ENGINE_FUNCTION(Camera, CAMERA, 2, eng_camera, 2)
ENGINE_FUNCTION(QRender, QRENDER, 2, eng_qrender, 2)
ENGINE_FUNCTION(FirstLight, FIRST_LIGHT, 2, eng_set_first_light, 2)
ENGINE_FUNCTION(NextLight, NEXT_LIGHT, 1, eng_set_next_light, 0)
