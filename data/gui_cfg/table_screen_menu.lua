-- The table screen's menu: "TableScreen" of main_menu.cfg, a
-- cScriptedTableScreen. The screen always shows menu 0 and lays it out again
-- whenever the shown table's catalogue state changes (a download finishing,
-- an update arriving), so these answers are asked afresh each time.
--
-- The options call the functions below with themselves; `option.Interface`
-- is the table screen (their "Target"), whose script functions answer the
-- shown table's state, and `option.Button` the menu button lent to the
-- option. The script runs in the menus' sandbox (docs/engine-core.md): the
-- base, string, table and math libraries only.
TableScreenMenu = {}

-- Every option, once it has its button: the caption key the configuration
-- gives ("Caption", checked against the string table when the game is
-- built).
function TableScreenMenu.Refresh(option)
  option.Button:SetCaption(option.Caption)
end

-- "Play": only for a table that is installed (with an update waiting or
-- not); starts it for one player. The screen refuses a table that needs a
-- newer program ("PATCH_REQUIRED") and shows the loading screen otherwise.
function TableScreenMenu.ShowsPlay(option)
  return option.Interface:IsStartable()
end

function TableScreenMenu.Play(option)
  option.Interface:StartSingleGame()
end

-- "Hot seat" (with "Play"): the next screen asks how many players take
-- turns (main_menu.cfg's "HotSeatScreen").
function TableScreenMenu.HotSeat(option)
  option.Interface:NavToScreen("HotSeatScreen", 0)
end

-- "Two tables" (with "Play"): the table twice side by side, player mode
-- -1; the start checks the program's version as "Play" does.
function TableScreenMenu.TwoTables(option)
  option.Interface:StartGame(-1)
end

-- The skins: only for a table that has some (a base table or one of its
-- skins); the caption is the table's own "<short name>_SELECT_SKIN".
function TableScreenMenu.ShowsSkins(option)
  return option.Interface:IsSkinned()
end

function TableScreenMenu.RefreshSkins(option)
  option.Button:SetCaption(option.Interface:GetSkinSelectKey())
end

function TableScreenMenu.Skins(option)
  option.Interface:NavToSkinSelection(0)
end

-- "Back": always; to the screen the player came from (the collection).
function TableScreenMenu.Back(option)
  option.Interface:NavBack(0)
end
