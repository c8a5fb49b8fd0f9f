# The demo table's rules: a three-ball game. The launch button starts a game
# when none runs; each ball is moved from the drain to the plunger lane and
# shot with the plunger; a ball drained within 8 s of its launch is given
# back and shot automatically; any other drain ends the ball 2 s later, and
# the third one ends the game. Every element scores, the three targets light
# an extra ball, three ramp runs release a second ball for two-ball play,
# and a third strong nudge tilts the ball away. Every name bound here is a
# name of the table's layout (data/tables/demo/layout.cfg).
ID = "DEMO_TABLE"

# ---- the objects every table declares --------------------------------------
sb = StickBarrier()
sb.Aura = aura
sb.LegalSensor_1 = lane
sb.autoEscapeHandle = True
bm = BallManager()
bm.noBalls = 3
bm.ExtraPerBall = 1
bm.BalloutAt = 0
cm = CameraManager()
cm.FixedCamera = "camera_top"
cm.SplitScreenFixedCamera = "camera"
# The views of single-ball play: 0 the whole table (the start's), 1 the
# follow camera on the ball; the view key goes from one to the other, and
# the manager's stored choice sets where the next press goes.
wholeView = BallTrackingCamera()
wholeView.index = 0
wholeView.cameraName = "CAMERA_TABLE"
wholeView.centerDummy = "cam_center"
wholeView.bottomLimitDummy = "cam_bottom"
wholeView.topLimitDummy = "cam_top"
wholeView.bottomCamera = "camera"
wholeView.topCamera = "camera"
followView = BallTrackingCamera()
followView.index = 1
followView.cameraName = "CAMERA_FOLLOW"
followView.centerDummy = "cam_center"
followView.bottomLimitDummy = "cam_bottom"
followView.topLimitDummy = "cam_top"
followView.bottomCamera = "camera_follow_bottom"
followView.topCamera = "camera_follow_top"
viewWay = SwitchVOIDX2()
viewWay.Value = 0.0
viewWay.limit_1 = 0.0
viewWay.limit_2 = 1.0
connect(cm.default, viewWay.intSetValue)
connect(cm.cameraJustPressed, viewWay.input)
toFollow = ReplicatorVOIDX2()
connect(viewWay.Signal1, toFollow.input)
connect(toFollow.Signal1, followView.activate)
connect(toFollow.Signal2, followChosen.cast)
followChosen = Cast_VOID_INT()
followChosen.data = 1
connect(followChosen.signal, viewWay.intSetValue)
toWhole = ReplicatorVOIDX2()
connect(viewWay.Signal2, toWhole.input)
connect(toWhole.Signal1, wholeView.activate)
connect(toWhole.Signal2, wholeChosen.cast)
wholeChosen = Cast_VOID_INT()
wholeChosen.data = 0
connect(wholeChosen.signal, viewWay.intSetValue)
nm = NudgeManager()
nm.tiltLimit = 3
tilt = TiltBox()
om = OperatorMenu()
sh = SettingsHandler()
board = ScoreBoard()
modes = FakeResourceOwner()

# ---- physics -----------------------------------------------------------------
phys = TablePyhicsDescriptor()
phys.gravity = "gravity"
phys.Plastic = playfield
phys.Rubber = rubber
phys.Arms = arms
phys.Metal = metal
phys.Wood = wood
phys.RampPlastic = ramp
playfield = MaterialPhysicsDescriptor()
playfield.RestitutionCoefficient = 0.2
rubber = MaterialPhysicsDescriptor()
rubber.RestitutionCoefficient = 0.5
arms = MaterialPhysicsDescriptor()
arms.RestitutionCoefficient = 0.3
metal = MaterialPhysicsDescriptor()
metal.RestitutionCoefficient = 0.5
wood = MaterialPhysicsDescriptor()
wood.RestitutionCoefficient = 0.4
ramp = MaterialPhysicsDescriptor()
ramp.RestitutionCoefficient = 0.2

ball = Ball()
ball.Geometry = "ball.qem"

# ---- static colliders --------------------------------------------------------
floor = Collider()
floor.geometry = "col_playfield"
walls = Collider()
walls.geometry = "col_walls"
rubbers = Collider()
rubbers.geometry = "col_rubbers"
rampBody = Collider()
rampBody.geometry = "col_ramp"
# A target records a hit, not a ball that lies or rolls against it: a
# resting ball meets the face at under 0.1 m/s each frame, its settling
# bounces at under 0.1 m/s, a shot at 0.2 m/s and more.
target1 = Collider()
target1.geometry = "col_target_1"
target1.ContactRegistrationVelocity = 0.15
target2 = Collider()
target2.geometry = "col_target_2"
target2.ContactRegistrationVelocity = 0.15
target3 = Collider()
target3.geometry = "col_target_3"
target3.ContactRegistrationVelocity = 0.15

# ---- kickers and the spinner (their scoring interfaces follow below) -------
bumper1 = Bumper()
bumper1.geometry = "col_bumper_1"
bumper1.velocity = 0.05
bumper1.strength = 0.8
bumper1.randomness = 0.1
bumper1.Animation = "bumper_1"
bumper1.Clipname = "kick"
bumper1.processEnabled = True
bumper2 = Bumper()
bumper2.geometry = "col_bumper_2"
bumper2.velocity = 0.05
bumper2.strength = 0.8
bumper2.randomness = 0.1
bumper2.Animation = "bumper_2"
bumper2.Clipname = "kick"
bumper2.processEnabled = True
bumper3 = Bumper()
bumper3.geometry = "col_bumper_3"
bumper3.velocity = 0.05
bumper3.strength = 0.8
bumper3.randomness = 0.1
bumper3.Animation = "bumper_3"
bumper3.Clipname = "kick"
bumper3.processEnabled = True
slingL = SlingShot()
slingL.geometry1 = "col_sling_L_a"
slingL.geometry2 = "col_sling_L_b"
slingL.velocity = 0.01
slingL.base_strength = 1.0
slingL.strength = 8.0
slingL.processEnabled = True
slingR = SlingShot()
slingR.geometry1 = "col_sling_R_a"
slingR.geometry2 = "col_sling_R_b"
slingR.velocity = 0.01
slingR.base_strength = 1.0
slingR.strength = 8.0
slingR.processEnabled = True
spinner = Spinner()
spinner.geometry = "col_spinner"
spinner.mass = 0.01
spinner.MomentOfInertiaInverse = 2000.0
spinner.CenterOfMass = -0.015
spinner.friction0 = 0.5
spinner.friction1 = 0.05

# ---- sensors -----------------------------------------------------------------
lane = PolySensor()
lane.Geometry = "sen_lane"
lane.processEnabled = True
drain = PolySensor()
drain.Geometry = "sen_drain"
drain.processEnabled = True
aura = PolySensor()
aura.Geometry = "sen_aura"
aura.processEnabled = True

# ---- flippers: dead until a game starts (the ball manager switches them) ---
flipL = Arm()
flipL.geometry = "col_flipper_L"
flipR = Arm()
flipR.geometry = "col_flipper_R"
pressed = FloatNumber()
pressed.Number = 0.5
ctl = TSControllerInterface()
ctl.processEnabled = True
ctl.pressureLimit = pressed
connect(ctl.leftJustPressed, flipL.PowerOn)
connect(ctl.leftJustReleased, flipL.PowerOff)
connect(ctl.rightJustPressed, flipR.PowerOn)
connect(ctl.rightJustReleased, flipR.PowerOff)

# ---- the plunger: the launch button pulls it, the release shoots -----------
# The pull comes through a launcher of its own (the right side's), on while a
# ball is in the lane: the in-game GUI's touch plunger drives the launcher
# that is on and shows its hint until the first ball is shot. It is on at
# every start and reset, is switched on whenever a ball is brought to or
# rolls into the lane and off once the ball has left it; it answers only to
# a press begun while it is on.
plungerClip = Animation()
plungerClip.Animation = "plunger"
plunger = AnimatedSpring()
plunger.geometry = "col_plunger"
plunger.mecha = plungerClip
plunger.strength = 2.5
plunger.accleration = 4500.0
launchCtl = TSControllerInterface()
launchCtl.processEnabled = True
launchCtl.LauncherMode = "Right"
# The plunger answers while the table is tilted: a tilted ball that rolls
# back into the lane is shot again, or it would never end.
launchCtl.tiltable = False
connect(launchCtl.launchPressureChanged, plunger.setTargetPosition)
connect(lane.entered, launchCtl.enableProcess)

# ---- the start gate: a launch press with no game running starts one -------
# It opens when the table is in attract (after start-up and after the table
# restarts at a game's end), so a press while a finished game is shown
# starts nothing.
gate = SwitchVOIDX1()
gate.Value = 1.0
gate.limit_1 = 1.0
onePlayer = Cast_VOID_INT()
onePlayer.data = 1
closeGate = Cast_VOID_FLOAT()
closeGate.data = 0.0
openGate = Cast_VOID_FLOAT()
openGate.data = 1.0
gameStart = ReplicatorVOIDX8()
connect(ctl.launchJustPressed, gate.input)
connect(gate.Signal1, gameStart.input)
connect(gameStart.Signal1, closeGate.cast)
connect(gameStart.Signal3, attractShow.off)
connect(gameStart.Signal2, onePlayer.cast)
connect(closeGate.signal, gate.setValue)
connect(onePlayer.signal, bm.startGame)
connect(openGate.signal, gate.setValue)

# ---- the next ball: moved to the lane (the ball house), then shot ---------
# The ball waits in the lane in attract; each ball of a game, and a saved
# one, is moved there from the drain.
Launcher = PlungerLauncher("Launcher")
Launcher.ballHouse = lane
saver = BallSaver()
saver.defaultTime = 8.0
mover = BallMoverNG()
mover.Geometry = "lane_rest"
mover.autoStopVelocity = True
mover.autoStopAngularVelocity = True
firstBall = Cast_VOID_INT()
firstBall.data = 0
# Served, the ball lies at rest on the plunger and the plunger's interface
# comes on afresh: a press held as the ball arrives (the one that started
# the game) pulls nothing until it is let go, the next press pulls.
toLane = ReplicatorVOIDX4()
connect(toLane.Signal1, firstBall.cast)
connect(toLane.Signal2, launchCtl.disableProcess)
connect(toLane.Signal3, launchCtl.enableProcess)
connect(firstBall.signal, serveBall.input)
# Served, the ball is in play again (a ball drained in multiball is not).
serveBall = ReplicatorINTX2()
connect(serveBall.Signal1, mover.move)
connect(serveBall.Signal2, capture.unSetCaptured)
attract = ReplicatorVOIDX8()
connect(bm.StartStartGameGame, attract.input)
connect(attract.Signal1, toLane.input)
connect(attract.Signal2, openGate.cast)
connect(attract.Signal3, parkSecond.input)
connect(attract.Signal4, attractShow.activate)
nextBall = ReplicatorINT()
connect(bm.playerSelected, nextBall.input)
connect(nextBall.Signal2, ballStartCast.cast)
manualRequest = Cast_INT_VOID()
connect(nextBall.Signal1, manualRequest.cast)
connect(manualRequest.signal, moveThenManual.input)
moveThenManual = ReplicatorVOID()
connect(moveThenManual.Signal1, toLane.input)
connect(moveThenManual.Signal2, Launcher.launchManual)
prepare = ReplicatorVOID()
connect(Launcher.prepareBall, prepare.input)
connect(prepare.Signal1, Launcher.ballPrepared)
connect(prepare.Signal2, Launcher.getAutoLaunch)
laneLeft = ReplicatorVOID()
connect(lane.leaved, laneLeft.input)
connect(laneLeft.Signal1, Launcher.ballLaunched)
connect(laneLeft.Signal2, launchCtl.disableProcess)

# ---- a saved ball is shot automatically: the spring at 1.0, released 0.2 s
# later -------------------------------------------------------------------------
savedBall = ReplicatorVOID()
connect(bm.autoLaunchNeed, savedBall.input)
connect(savedBall.Signal1, toLane.input)
connect(savedBall.Signal2, Launcher.launchAuto)
autoShot = BOOL2VOID()
connect(Launcher.AutoLaunch, autoShot.boolean)
autoPull = ReplicatorVOID()
connect(autoShot.true, autoPull.input)
fullPull = Cast_VOID_FLOAT()
fullPull.data = 1.0
release = Cast_VOID_FLOAT()
release.data = 0.0
releaseLater = DelayerVOID()
releaseLater.timeout = 0.2
connect(autoPull.Signal1, fullPull.cast)
connect(autoPull.Signal2, releaseLater.input)
connect(fullPull.signal, plunger.setTargetPosition)
connect(releaseLater.output, release.cast)
connect(release.signal, plunger.setTargetPosition)

# ---- a drain ends the ball 2 s later; the last ball ends the game ----------
# In multiball a drained ball also leaves play (captured), so the ball
# manager counts the balls still on the playfield and the stuck-ball barrier
# leaves it lying in the drain.
drained = ReplicatorINTX2()
connect(drain.enteredList, drained.input)
connect(drained.Signal1, bm.ballout)
connect(drained.Signal2, multiballDrain.input)
multiballDrain = SwitchINTX1()
multiballDrain.Value = 0.0
multiballDrain.limit_1 = 1.0
connect(multiballDrain.Signal1, capture.setCaptured)
ballEnd = DelayerVOID()
ballEnd.timeout = 2.0
ballOut = ReplicatorVOID()
connect(bm.startBallOutGame, ballOut.input)
connect(ballOut.Signal1, ballEnd.input)
connect(ballOut.Signal2, sndDrain.play)
connect(ballEnd.output, bm.balloutFinished)

# ---- a ball stuck or off the playfield is given back as a saved one ------
connect(Launcher.autoLaunchNeed, savedBall.input)

# ---- sounds ------------------------------------------------------------------
# One sample per sound of the table (data/tables/demo/sfx/); the music plays
# by itself (the table's "music" wave, looped by its sampler chunk).
sndFlipperUp = Sample()
sndFlipperUp.sample = "flipper_up"
sndFlipperDown = Sample()
sndFlipperDown.sample = "flipper_down"
sndFlipperDown.vol = 0.6
sndBumper = Sample()
sndBumper.sample = "bumper"
sndBumper.maxRepeat = 0.05
sndSling = Sample()
sndSling.sample = "sling"
sndSling.maxRepeat = 0.05
sndSpinner = Sample()
sndSpinner.sample = "spinner"
sndSpinner.vol = 0.7
sndTarget = Sample()
sndTarget.sample = "target"
sndRamp = Sample()
sndRamp.sample = "ramp"
sndDrain = Sample()
sndDrain.sample = "drain"
sndBallSaved = Sample()
sndBallSaved.sample = "ball_saved"
sndExtraBall = Sample()
sndExtraBall.sample = "extra_ball"
sndLock = Sample()
sndLock.sample = "lock"
sndMultiball = Sample()
sndMultiball.sample = "multiball"
sndTiltWarning = Sample()
sndTiltWarning.sample = "tilt_warning"
sndTilt = Sample()
sndTilt.sample = "tilt"
sndGameOver = Sample()
sndGameOver.sample = "game_over"
# The physics' own: contacts by material and the rolling ball (not sound
# effects: the operator menu's sound test leaves them out).
sndRubber = Sample()
sndRubber.sample = "hit_rubber"
sndRubber.efx = False
sndRubber.maxRepeat = 0.03
sndMetal = Sample()
sndMetal.sample = "hit_metal"
sndMetal.efx = False
sndMetal.maxRepeat = 0.03
sndRoll = Sample()
sndRoll.sample = "roll_LOOP"
sndRoll.efx = False
rubber.ContactSound_A = sndRubber
metal.ContactSound_A = sndMetal
playfield.RollingSfx = sndRoll
ramp.RollingSfx = sndRoll
connect(flipL.PowerOn__, sndFlipperUp.play)
connect(flipR.PowerOn__, sndFlipperUp.play)
connect(flipL.PowerOff__, sndFlipperDown.play)
connect(flipR.PowerOff__, sndFlipperDown.play)

# ---- the display: the score, what just happened, attract ----------------------
# Channels by priority: the score (10) under the messages (50); the initials
# console (90) over everything while it runs. Texts are keys of
# strings_eng.lst. (The table makes its display root itself.)
smallFont = Font()
smallFont.font_file = "small.dmf"
smallFont.space1 = 0
smallFont.space2 = 4
bigFont = Font()
bigFont.font_file = "big.dmf"
bigFont.space1 = 0
bigFont.space2 = 8
scoreCh = DMInterface()
scoreCh.priorityDelta = 10
scoreCh.stopProcess = True
scoreCh.ClearIfNotVisible = False
msgCh = DMInterface()
msgCh.priorityDelta = 50
msgCh.stopProcess = True
# The points big and centred, the player bottom left, the ball bottom right.
pointsMsg = Message()
pointsMsg.msg = "$"
pointsMsg.font = bigFont
pointsMsg.horizontal = "Center"
pointsMsg.vertical = "Up"
pointsMsg.time = 0.0
playerMsg = Message()
playerMsg.msg = "$"
playerMsg.font = smallFont
playerMsg.horizontal = "Left"
playerMsg.vertical = "Down"
playerMsg.time = 0.0
ballMsg = Message()
ballMsg.msg = "$"
ballMsg.font = smallFont
ballMsg.horizontal = "Right"
ballMsg.vertical = "Down"
ballMsg.time = 0.0
scoreSetup = ScoreDisplaySetup()
scoreSetup.pointsMsg = pointsMsg
scoreSetup.playersMsg = playerMsg
scoreSetup.ballsLeftMsg = ballMsg
bm.DefaultScoreDisplaySetup = scoreSetup
bm.DMI = scoreCh

# One message template per kind of news, centred in the small font.
txtPressStart = Message()
txtPressStart.msg = "DMD_PRESS_START"
txtPressStart.font = smallFont
txtPressStart.horizontal = "Center"
txtPressStart.vertical = "Center"
txtPressStart.time = 3.0
txtRamp = Message()
txtRamp.msg = "DMD_RAMP"
txtRamp.font = smallFont
txtRamp.horizontal = "Center"
txtRamp.vertical = "Center"
txtRamp.time = 1.5
txtBallSaved = Message()
txtBallSaved.msg = "DMD_BALL_SAVED"
txtBallSaved.font = smallFont
txtBallSaved.horizontal = "Center"
txtBallSaved.vertical = "Center"
txtBallSaved.time = 1.5
txtShootAgain = Message()
txtShootAgain.msg = "DMD_SHOOT_AGAIN"
txtShootAgain.font = smallFont
txtShootAgain.horizontal = "Center"
txtShootAgain.vertical = "Center"
txtShootAgain.time = 2.0
txtExtraBall = Message()
txtExtraBall.msg = "DMD_EXTRA_BALL"
txtExtraBall.font = smallFont
txtExtraBall.horizontal = "Center"
txtExtraBall.vertical = "Center"
txtExtraBall.time = 2.0
txtLock = Message()
txtLock.msg = "DMD_LOCK"
txtLock.font = smallFont
txtLock.horizontal = "Center"
txtLock.vertical = "Down"
txtLock.time = 1.5
txtMultiball = Message()
txtMultiball.msg = "DMD_MULTIBALL"
txtMultiball.font = smallFont
txtMultiball.horizontal = "Center"
txtMultiball.vertical = "Center"
txtMultiball.time = 2.0
txtTiltWarning = Message()
txtTiltWarning.msg = "DMD_TILT_WARNING"
txtTiltWarning.font = smallFont
txtTiltWarning.horizontal = "Center"
txtTiltWarning.vertical = "Center"
txtTiltWarning.time = 1.0
txtTilt = Message()
txtTilt.msg = "DMD_TILT"
txtTilt.font = smallFont
txtTilt.horizontal = "Center"
txtTilt.vertical = "Center"
txtTilt.time = 2.0
txtGameOver = Message()
txtGameOver.msg = "DMD_GAME_OVER"
txtGameOver.font = smallFont
txtGameOver.horizontal = "Center"
txtGameOver.vertical = "Center"
txtGameOver.time = 3.0

# The events: a message and its sound each, shown on the message channel by
# their emitters.
evPressStart = Event()
evPressStart.msg = txtPressStart
evPressStart.OnlyShowIfAvailable = False
evRamp = Event()
evRamp.msg = txtRamp
evRamp.sound = sndRamp
evRamp.OnlyShowIfAvailable = False
evBallSaved = Event()
evBallSaved.msg = txtBallSaved
evBallSaved.sound = sndBallSaved
evBallSaved.OnlyShowIfAvailable = False
evShootAgain = Event()
evShootAgain.msg = txtShootAgain
evShootAgain.OnlyShowIfAvailable = False
evExtraBall = Event()
evExtraBall.msg = txtExtraBall
evExtraBall.sound = sndExtraBall
evExtraBall.OnlyShowIfAvailable = False
evLock = Event()
evLock.msg = txtLock
evLock.sound = sndLock
evLock.OnlyShowIfAvailable = False
evMultiball = Event()
evMultiball.msg = txtMultiball
evMultiball.sound = sndMultiball
evMultiball.OnlyShowIfAvailable = False
evTiltWarning = Event()
evTiltWarning.msg = txtTiltWarning
evTiltWarning.sound = sndTiltWarning
evTiltWarning.OnlyShowIfAvailable = False
evTilt = Event()
evTilt.msg = txtTilt
evTilt.sound = sndTilt
evTilt.OnlyShowIfAvailable = False
evGameOver = Event()
evGameOver.msg = txtGameOver
evGameOver.sound = sndGameOver
evGameOver.OnlyShowIfAvailable = False
showPressStart = EventEmiter()
showPressStart.DMI = msgCh
showPressStart.key = evPressStart
showRamp = EventEmiter()
showRamp.DMI = msgCh
showRamp.key = evRamp
showBallSaved = EventEmiter()
showBallSaved.DMI = msgCh
showBallSaved.key = evBallSaved
showShootAgain = EventEmiter()
showShootAgain.DMI = msgCh
showShootAgain.key = evShootAgain
showExtraBall = EventEmiter()
showExtraBall.DMI = msgCh
showExtraBall.key = evExtraBall
showLock = EventEmiter()
showLock.DMI = msgCh
showLock.key = evLock
showMultiball = EventEmiter()
showMultiball.DMI = msgCh
showMultiball.key = evMultiball
showTiltWarning = EventEmiter()
showTiltWarning.DMI = msgCh
showTiltWarning.key = evTiltWarning
showTilt = EventEmiter()
showTilt.DMI = msgCh
showTilt.key = evTilt
showGameOver = EventEmiter()
showGameOver.DMI = msgCh
showGameOver.key = evGameOver
connect(saver.ballSaved, showBallSaved.emit)
connect(nm.tiltWarn, showTiltWarning.emit)
connect(nm.tiltReached, showTilt.emit)
connect(bm.gameOver, showGameOver.emit)

# ---- attract: "PRESS START", then the ten high scores, in turn ---------------
# A page ends by its message's timer and starts the next one; a game's start
# closes the gate between pages and clears the channel.
hs = HighScoreInterface()
hsIndex = IntNumber()
hsIndex.Number = -1
hsText = Point2Str()
hsText.convertMillion = False
txtHsName = Message()
txtHsName.msg = "DMD_HIGH_SCORE"
txtHsName.font = smallFont
txtHsName.horizontal = "Center"
txtHsName.vertical = "Up"
txtHsName.time = 2.0
txtHsScore = Message()
txtHsScore.msg = "$"
txtHsScore.font = bigFont
txtHsScore.horizontal = "Center"
txtHsScore.vertical = "Down"
txtHsScore.time = 2.0
evHsName = Event()
evHsName.msg = txtHsName
evHsName.OnlyShowIfAvailable = False
evHsScore = Event()
evHsScore.msg = txtHsScore
evHsScore.OnlyShowIfAvailable = False
showHsName = EventEmiter()
showHsName.DMI = msgCh
showHsName.key = evHsName
showHsScore = EventEmiter()
showHsScore.DMI = msgCh
showHsScore.key = evHsScore
attractGate = SwitchVOIDX1()
attractGate.Value = 0.0
attractGate.limit_1 = 1.0
attractOn = Cast_VOID_FLOAT()
attractOn.data = 1.0
attractOff = Cast_VOID_FLOAT()
attractOff.data = 0.0
connect(attractOn.signal, attractGate.setValue)
connect(attractOff.signal, attractGate.setValue)
attractBegin = ReplicatorVOID()
connect(attract.Signal5, attractBegin.input)
connect(attractBegin.Signal1, attractOn.cast)
connect(attractBegin.Signal2, showPressStart.emit)
attractEnd = ReplicatorVOID()
connect(gameStart.Signal5, attractEnd.input)
connect(attractEnd.Signal1, attractOff.cast)
connect(attractEnd.Signal2, showPressStart.clearDMI)
# In hot seat each turn begins from the snapshot the game's start took
# while the attract still ran (the start is taken before the attract ends):
# its lamp show and its pages end again as each player's turn is restored.
turnLoaded = HotSeatHandler()
turnBegins = ReplicatorVOID()
connect(turnLoaded.loaded, turnBegins.input)
connect(turnBegins.Signal1, attractShow.off)
connect(turnBegins.Signal2, attractEnd.input)
# A page's end: the next high score, or back to "PRESS START" after the tenth.
pageEnded = Cast_DMI_AND_Data_Ref_VOID()
connect(evPressStart.last_message_end, pageEnded.cast)
connect(evHsScore.last_message_end, pageEnded.cast)
connect(pageEnded.signal, attractGate.input)
nextPage = ReplicatorVOID()
connect(attractGate.Signal1, nextPage.input)
connect(nextPage.Signal1, hsIndex.inc1)
lastPage = Cast_VOID_INT()
lastPage.data = 9
connect(nextPage.Signal2, lastPage.cast)
connect(lastPage.signal, hsIndex.test)
firstAgain = ReplicatorVOID()
connect(hsIndex.Number_above_N, firstAgain.input)
restartPages = Cast_VOID_INT()
restartPages.data = -1
connect(firstAgain.Signal1, restartPages.cast)
connect(restartPages.signal, hsIndex.set)
connect(firstAgain.Signal2, showPressStart.emit)
hsPage = ReplicatorINT()
connect(hsIndex.changed, hsPage.input)
connect(hsPage.Signal1, hs.getInitial)
connect(hsPage.Signal2, hs.getScore)
connect(hs.initial, showHsName.emitWithData)
connect(hs.score, hsText.point)
connect(hsText.str, showHsScore.emitWithData)

# ---- high scores: a game above the lowest of the ten ends with the initials
# entry, on a channel over every other (flippers choose, launch takes) ----------
tsi = TableSettingsInterface()
hsBmi = BallManagerInterface()
selectorAnim = DotmatrixAnimation()
selectorAnim.filename = "selector.dmm"
selectorAnim.fps = 8.0
selectorAnim.loop_start = 0
selectorAnim.loop_stop = 3
selectorAnim.loop_count = -1
initialsChars = StringBase()
initialsChars.Value = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 #"
initials = InitialsConsole()
initials.Chars = initialsChars
initials.selectableFont = smallFont
initials.selector = selectorAnim
initials.char_width = 8
initials.selector_width = 4
initials.selector_Y = 21
initials.initialDoneTxt = "DMD_SAVE"
initialsCh = DMING()
initialsCh.priorityDelta = 90
initialsCh.stopProcess = True
promptText = DMING_Text()
promptText.msg = "DMD_ENTER_INITIALS"
promptText.font = smallFont
promptText.x = "C"
promptText.y = "0"
typedText = DMING_Text()
typedText.font = smallFont
typedText.x = "C"
typedText.y = "10"
initialsDraw = ReplicatorDMING_Interface()
connect(initialsCh.render, initialsDraw.input)
connect(initialsDraw.Signal1, promptText.render)
connect(initialsDraw.Signal2, typedText.render)
connect(initialsDraw.Signal3, initials.render)
connect(initials.initialCrusor, typedText.setText)
gameEnds = ReplicatorVOID()
connect(bm.prepareGameOver, gameEnds.input)
firstPlayer = Cast_VOID_INT()
firstPlayer.data = 0
connect(gameEnds.Signal1, firstPlayer.cast)
connect(firstPlayer.signal, hs.evaluateHighScore)
connect(hs.notHighScore, bm.gameOverPrepared)
entry = ReplicatorINT()
connect(hs.inputInitial, entry.input)
connect(entry.Signal1, hsBmi.getPlayerScore)
connect(hsBmi.PlayerScore, tsi.registerHighscore)
entryBegins = Cast_INT_VOID()
connect(entry.Signal2, entryBegins.cast)
entryOn = ReplicatorVOID()
connect(entryBegins.signal, entryOn.input)
connect(entryOn.Signal1, initialsCh.setOn)
connect(entryOn.Signal2, initials.getInitial)
connect(initials.initial, tsi.registerInitial)
entryOff = ReplicatorVOID()
connect(initials.deactivated, entryOff.input)
connect(entryOff.Signal1, tsi.AddLocalHighScore)
connect(entryOff.Signal2, initialsCh.setOff)
connect(entryOff.Signal3, bm.gameOverPrepared)

# ---- the operator menu: adjustments, audits, the high scores' reset ----------
# Settings and audits live in the profile through the settings handler; each
# table reset applies the stored choices.
om.font = smallFont
om.snd_enter = sndSpinner
om.snd_back = sndSpinner
om.snd_nav_left = sndSpinner
om.snd_nav_right = sndSpinner
om.snd_save = sndTarget
om.snd_failed = sndTiltWarning
mainMenu = GUIMenu()
mainMenu.EntryName = "DMD_OPERATOR_MENU"
mainMenu.tag = "M"
connect(om.Childs, mainMenu.parent)
# Back on the top menu leaves it: the table resets and plays again.
connect(om.needAnExit, om.end)
omTop = ReplicatorFocus()
connect(mainMenu.Childs, omTop.input)
adjustments = GUIMenu()
adjustments.EntryName = "DMD_ADJUSTMENTS"
adjustments.tag = "A"
audits = GUIItemFolder()
audits.EntryName = "DMD_AUDITS"
audits.tag = "B"
resetHighScores = GUIQuestion()
resetHighScores.EntryName = "DMD_RESET_HIGH_SCORES"
resetHighScores.Line1 = "DMD_RESET_HIGH_SCORES"
resetHighScores.Line2 = "DMD_ARE_YOU_SURE"
resetHighScores.TrueTxt = "DMD_YES"
resetHighScores.FalseTxt = "DMD_NO"
resetHighScores.Default = False
connect(omTop.Signal1, adjustments.parent)
connect(omTop.Signal2, audits.parent)
connect(omTop.Signal3, resetHighScores.parent)
connect(resetHighScores.True, tsi.resetLocalHighScores)
# The audits' counts since their last reset back to 0, after the question
# (the all-time counts stay).
resetAudits = GUIQuestion()
resetAudits.EntryName = "DMD_RESET_AUDITS"
resetAudits.Line1 = "DMD_RESET_AUDITS"
resetAudits.Line2 = "DMD_ARE_YOU_SURE"
resetAudits.TrueTxt = "DMD_YES"
resetAudits.FalseTxt = "DMD_NO"
resetAudits.Default = False
connect(omTop.Signal4, resetAudits.parent)
connect(resetAudits.True, sh.resetBookings)
adjustmentItems = ReplicatorFocus()
connect(adjustments.Childs, adjustmentItems.input)
ballsPerGame = SettingX2()
ballsPerGame.EntryName = "DMD_BALLS_PER_GAME"
ballsPerGame.value_0 = "DMD_BALLS_3"
ballsPerGame.value_1 = "DMD_BALLS_5"
ballsPerGame.NormalFactory = 0
ballSaverTime = SettingX4()
ballSaverTime.EntryName = "DMD_BALL_SAVER"
ballSaverTime.value_0 = "DMD_OFF"
ballSaverTime.value_1 = "DMD_SECONDS_5"
ballSaverTime.value_2 = "DMD_SECONDS_8"
ballSaverTime.value_3 = "DMD_SECONDS_12"
ballSaverTime.NormalFactory = 2
connect(adjustmentItems.Signal1, ballsPerGame.parent)
connect(adjustmentItems.Signal2, ballSaverTime.parent)
# A choice to its value: the case picks the output, the cast gives the value.
ballsChoice = ReplicatorINT()
connect(ballsPerGame.setted, ballsChoice.input)
ballsCase = CaseVOIDX2()
connect(ballsChoice.Signal1, ballsCase.case)
ballsApply = Cast_INT_VOID()
connect(ballsChoice.Signal2, ballsApply.cast)
connect(ballsApply.signal, ballsCase.input)
balls3 = Cast_VOID_INT()
balls3.data = 3
balls5 = Cast_VOID_INT()
balls5.data = 5
connect(ballsCase.Signal1, balls3.cast)
connect(ballsCase.Signal2, balls5.cast)
connect(balls3.signal, bm.setBallPerGame)
connect(balls5.signal, bm.setBallPerGame)
saverChoice = ReplicatorINT()
connect(ballSaverTime.setted, saverChoice.input)
saverCase = CaseVOIDX4()
connect(saverChoice.Signal1, saverCase.case)
saverApply = Cast_INT_VOID()
connect(saverChoice.Signal2, saverApply.cast)
connect(saverApply.signal, saverCase.input)
saverOff = Cast_VOID_FLOAT()
saverOff.data = 0.0
saver5 = Cast_VOID_FLOAT()
saver5.data = 5.0
saver8 = Cast_VOID_FLOAT()
saver8.data = 8.0
saver12 = Cast_VOID_FLOAT()
saver12.data = 12.0
connect(saverCase.Signal1, saverOff.cast)
connect(saverCase.Signal2, saver5.cast)
connect(saverCase.Signal3, saver8.cast)
connect(saverCase.Signal4, saver12.cast)
connect(saverOff.signal, saver.setDefaultTime)
connect(saver5.signal, saver.setDefaultTime)
connect(saver8.signal, saver.setDefaultTime)
connect(saver12.signal, saver.setDefaultTime)
# The audits: games started and balls played, also the first and second
# rows of the pause menu's statistics.
auditItems = ReplicatorFocus()
connect(audits.Childs, auditItems.input)
gamesStarted = BookingINT()
gamesStarted.EntryName = "DMD_GAMES_STARTED"
gamesStarted.statRank = 1
ballsPlayed = BookingINT()
ballsPlayed.EntryName = "DMD_BALLS_PLAYED"
ballsPlayed.statRank = 2
connect(auditItems.Signal1, gamesStarted.parent)
connect(auditItems.Signal2, ballsPlayed.parent)
countGames = BookingInterface_INT()
countGames.Booking = gamesStarted
countBalls = BookingInterface_INT()
countBalls.Booking = ballsPlayed
connect(gameStart.Signal4, countGames.inc)
connect(nextBall.Signal3, countBalls.inc)
# ---- scoring: every element's interface, owned by the rules' resource
# owner, whose start-up switches them off; each ball switches them on -------
ballStartCast = Cast_INT_VOID()
ballStart = ReplicatorVOIDX8()
connect(ballStartCast.signal, ballStart.input)
connect(ballStart.Signal1, interfacesOn.input)
connect(ballStart.Signal2, parkSecond.input)
connect(ballStart.Signal3, resetLocks.input)
connect(ballStart.Signal4, resetTargets.input)
connect(ballStart.Signal5, rampLamp.allBlink)
connect(ballStart.Signal6, extraLamp.allOff)
connect(ballStart.Signal7, attractShow.off)
interfacesOn = ReplicatorVOIDX12()
connect(interfacesOn.Signal1, bumper1I.setOn)
connect(interfacesOn.Signal2, bumper2I.setOn)
connect(interfacesOn.Signal3, bumper3I.setOn)
connect(interfacesOn.Signal4, slingLI.setOn)
connect(interfacesOn.Signal5, slingRI.setOn)
connect(interfacesOn.Signal6, spinnerI.setOn)
connect(interfacesOn.Signal7, rampRun.setOn)
connect(interfacesOn.Signal8, target1I.setOn)
connect(interfacesOn.Signal9, target2I.setOn)
connect(interfacesOn.Signal10, target3I.setOn)

bumper1I = BumperInterface()
bumper1I.Owner = modes
bumper1I.Resource = bumper1
bumper2I = BumperInterface()
bumper2I.Owner = modes
bumper2I.Resource = bumper2
bumper3I = BumperInterface()
bumper3I.Owner = modes
bumper3I.Resource = bumper3
bumperScore = Score()
bumperScore.Score = 1000000
connect(bumper1I.hit, bumperScore.point)
connect(bumper2I.hit, bumperScore.point)
connect(bumper3I.hit, bumperScore.point)

slingLI = SlingShotInterface()
slingLI.Owner = modes
slingLI.Resource = slingL
slingRI = SlingShotInterface()
slingRI.Owner = modes
slingRI.Resource = slingR
slingScore = Score()
slingScore.Score = 100000
connect(slingLI.hit, slingScore.point)
connect(slingRI.hit, slingScore.point)

# The spinner reports the turns of each frame (one at a time at any speed a
# ball gives it).
spinnerI = SpinnerInterface()
spinnerI.Owner = modes
spinnerI.Resource = spinner
spinnerTurn = Cast_INT_VOID()
spinnerScore = Score()
spinnerScore.Score = 500000
connect(spinnerI.rotate, spinnerTurn.cast)
connect(spinnerTurn.signal, spinnerScore.point)

# ---- the ramp: from its foot to its top within 3 s -------------------------
rampIn = PolySensor()
rampIn.Geometry = "sen_ramp_in"
rampOut = PolySensor()
rampOut.Geometry = "sen_ramp_out"
rampRun = Ramp()
rampRun.Owner = modes
rampRun.head = rampIn
rampRun.tail = rampOut
rampRun.threshold = 3.0
rampScore = Score()
rampScore.Score = 50000000
rampMultiballScore = Score()
rampMultiballScore.Score = 100000000
# Value 0 in single-ball play, 1 during multiball.
rampWay = SwitchVOIDX2()
rampWay.Value = 0.0
rampWay.limit_1 = 0.0
rampWay.limit_2 = 1.0
connect(rampRun.hit, rampWay.input)
rampSingle = ReplicatorVOIDX4()
connect(rampWay.Signal1, rampSingle.input)
connect(rampSingle.Signal1, rampScore.point)
connect(rampSingle.Signal2, lockCount.inc1)
connect(rampSingle.Signal3, showRamp.emit)
rampMulti = ReplicatorVOIDX2()
connect(rampWay.Signal2, rampMulti.input)
connect(rampMulti.Signal1, rampMultiballScore.point)
connect(rampMulti.Signal2, showRamp.emit)

# ---- the lock: each ramp run lights a lock lamp; the third releases the
# second ball, parked at lock_park at every ball start --------------------------
lockCount = IntNumber()
lockCount.Number = 0
lockStep = ConstDiverterINTX3()
lockStep.limit_1 = 1
lockStep.limit_2 = 2
lockStep.limit_3 = 3
connect(lockCount.changed, lockStep.input)
lockOne = ReplicatorVOIDX2()
connect(lockStep.Signal1, lockOne.input)
connect(lockOne.Signal1, lock1Lamp.allOn)
connect(lockOne.Signal2, showLock.emit)
lockTwo = ReplicatorVOIDX2()
connect(lockStep.Signal2, lockTwo.input)
connect(lockTwo.Signal1, lock2Lamp.allOn)
connect(lockTwo.Signal2, showLock.emit)
connect(lockStep.Signal3, multiballStart.input)
resetLocks = ReplicatorVOIDX8()
zeroLocks = Cast_VOID_INT()
zeroLocks.data = 0
singleWay = Cast_VOID_FLOAT()
singleWay.data = 0.0
connect(resetLocks.Signal1, zeroLocks.cast)
connect(zeroLocks.signal, lockCount.set)
connect(resetLocks.Signal2, singleWay.cast)
connect(singleWay.signal, rampWay.setValue)
connect(resetLocks.Signal3, lock1Lamp.allOff)
connect(resetLocks.Signal4, lock2Lamp.allOff)
connect(resetLocks.Signal5, lock3Lamp.allOff)
connect(resetLocks.Signal6, singleDrain.cast)
singleDrain = Cast_VOID_FLOAT()
singleDrain.data = 0.0
connect(singleDrain.signal, multiballDrain.setValue)

ball2 = Ball()
ball2.Geometry = "ball.qem"
ball2.index = 1
secondBall = Cast_VOID_INT()
secondBall.data = 1
secondStill = Cast_VOID_BOOL()
secondStill.data = False
secondFree = Cast_VOID_BOOL()
secondFree.data = True
capture = BallCaptureInterface()
parkMover = BallMoverNG()
parkMover.Geometry = "lock_park"
parkMover.autoStopVelocity = True
parkMover.autoStopAngularVelocity = True
parkMover.launchPower = 1.0
# Parked: held still at lock_park and out of play.
parkSecond = ReplicatorVOIDX4()
parkBall = ReplicatorINTX2()
connect(parkSecond.Signal1, secondStill.cast)
connect(secondStill.signal, ball2.physics)
connect(parkSecond.Signal2, secondBall.cast)
connect(secondBall.signal, parkBall.input)
connect(parkBall.Signal1, parkMover.move)
connect(parkBall.Signal2, capture.setCaptured)
# Released: into play across the playfield, the saver off (it serves the
# plunger lane only), the ramp now worth the multiball award.
multiballStart = ReplicatorVOIDX8()
releaseBall = Cast_VOID_INT()
releaseBall.data = 1
releaseTo = ReplicatorINTX2()
multiballWay = Cast_VOID_FLOAT()
multiballWay.data = 1.0
connect(multiballStart.Signal1, lock3Lamp.allOn)
connect(multiballStart.Signal2, secondFree.cast)
connect(secondFree.signal, ball2.physics)
connect(multiballStart.Signal3, releaseBall.cast)
connect(releaseBall.signal, releaseTo.input)
connect(releaseTo.Signal1, parkMover.launch)
connect(releaseTo.Signal2, capture.unSetCaptured)
connect(multiballStart.Signal4, multiballWay.cast)
connect(multiballWay.signal, rampWay.setValue)
connect(multiballStart.Signal5, bmi.saveBallOff)
connect(multiballStart.Signal6, rampLamp.allOff)
connect(multiballStart.Signal7, multiDrain.cast)
connect(multiballStart.Signal8, showMultiball.emit)
multiDrain = Cast_VOID_FLOAT()
multiDrain.data = 1.0
connect(multiDrain.signal, multiballDrain.setValue)

# ---- the targets: each lights its lamp; all three light the extra ball,
# and 2 s later the bank starts again ---------------------------------------
target1I = ColliderInterface()
target1I.Owner = modes
target1I.Resource = target1
target2I = ColliderInterface()
target2I.Owner = modes
target2I.Resource = target2
target3I = ColliderInterface()
target3I.Owner = modes
target3I.Resource = target3
targetScore = Score()
targetScore.Score = 5000000
bank = BooleanFieldX3()
target1Hit = Cast_Contact_VOID()
target2Hit = Cast_Contact_VOID()
target3Hit = Cast_Contact_VOID()
connect(target1I.contact, target1Hit.cast)
connect(target2I.contact, target2Hit.cast)
connect(target3I.contact, target3Hit.cast)
target1Award = ReplicatorVOIDX3()
target2Award = ReplicatorVOIDX3()
target3Award = ReplicatorVOIDX3()
connect(target1Hit.signal, target1Award.input)
connect(target2Hit.signal, target2Award.input)
connect(target3Hit.signal, target3Award.input)
connect(target1Award.Signal1, targetScore.point)
connect(target1Award.Signal2, t1Lamp.allOn)
connect(target1Award.Signal3, bank.setOn1)
connect(target2Award.Signal1, targetScore.point)
connect(target2Award.Signal2, t2Lamp.allOn)
connect(target2Award.Signal3, bank.setOn2)
connect(target3Award.Signal1, targetScore.point)
connect(target3Award.Signal2, t3Lamp.allOn)
connect(target3Award.Signal3, bank.setOn3)
bankScore = Score()
bankScore.Score = 250000000
bankDone = ReplicatorVOIDX8()
connect(bank.allTurnedOn, bankDone.input)
connect(bankDone.Signal1, bankScore.point)
connect(bankDone.Signal2, bmi.extraBallReached)
connect(bankDone.Signal3, t1Lamp.allBlink)
connect(bankDone.Signal4, t2Lamp.allBlink)
connect(bankDone.Signal5, t3Lamp.allBlink)
connect(bankDone.Signal6, bankAgain.input)
bankAgain = DelayerVOID()
bankAgain.timeout = 2.0
connect(bankAgain.output, resetTargets.input)
resetTargets = ReplicatorVOIDX4()
connect(resetTargets.Signal1, bank.setAllOff)
connect(resetTargets.Signal2, t1Lamp.allOff)
connect(resetTargets.Signal3, t2Lamp.allOff)
connect(resetTargets.Signal4, t3Lamp.allOff)

# ---- the extra ball: one a ball; the drain then gives the same ball again -
bmi = BallManagerInterface()
extraLit = ReplicatorVOIDX2()
connect(bmi.extraBallAccepted, extraLit.input)
connect(extraLit.Signal1, extraLamp.allOn)
connect(extraLit.Signal2, showExtraBall.emit)
shootAgain = ReplicatorVOIDX4()
connect(bm.shootAgain, shootAgain.input)
connect(shootAgain.Signal1, extraLamp.allOff)
connect(shootAgain.Signal2, moveThenManual.input)
connect(shootAgain.Signal3, showShootAgain.emit)

# ---- lamps: on, off and a 0.2 s / 0.2 s blink, one handler a lamp ----------
lampOn = Flash()
lampOn.isOnAtBegin = True
lampOn.count = 0
lampOff = Flash()
lampOff.isOnAtBegin = False
lampOff.count = 0
lampBlink = Flash()
lampBlink.isOnAtBegin = True
lampBlink.onTime = 0.2
lampBlink.offTime = 0.2
lampBlink.count = -1
lamp_t1 = Light()
lamp_t1.geometry = "lamp_t1"
lamp_t1.intensity = 1.0
lamp_t2 = Light()
lamp_t2.geometry = "lamp_t2"
lamp_t2.intensity = 1.0
lamp_t3 = Light()
lamp_t3.geometry = "lamp_t3"
lamp_t3.intensity = 1.0
lamp_shoot = Light()
lamp_shoot.geometry = "lamp_shoot"
lamp_shoot.intensity = 1.0
lamp_ramp = Light()
lamp_ramp.geometry = "lamp_ramp"
lamp_ramp.intensity = 1.0
lamp_lock1 = Light()
lamp_lock1.geometry = "lamp_lock1"
lamp_lock1.intensity = 1.0
lamp_lock2 = Light()
lamp_lock2.geometry = "lamp_lock2"
lamp_lock2.intensity = 1.0
lamp_lock3 = Light()
lamp_lock3.geometry = "lamp_lock3"
lamp_lock3.intensity = 1.0
lamp_extra = Light()
lamp_extra.geometry = "lamp_extra"
lamp_extra.intensity = 1.0
t1Lamp = LampHandlerX1()
t1Lamp.lamps = lamp_t1
t2Lamp = LampHandlerX1()
t2Lamp.lamps = lamp_t2
t3Lamp = LampHandlerX1()
t3Lamp.lamps = lamp_t3
shootLamp = LampHandlerX1()
shootLamp.lamps = lamp_shoot
rampLamp = LampHandlerX1()
rampLamp.lamps = lamp_ramp
lock1Lamp = LampHandlerX1()
lock1Lamp.lamps = lamp_lock1
lock2Lamp = LampHandlerX1()
lock2Lamp.lamps = lamp_lock2
lock3Lamp = LampHandlerX1()
lock3Lamp.lamps = lamp_lock3
extraLamp = LampHandlerX1()
extraLamp.lamps = lamp_extra
t1Lamp.OnFx = lampOn
t1Lamp.OffFx = lampOff
t1Lamp.BlinkFx = lampBlink
t1Lamp.priority = 5
t2Lamp.OnFx = lampOn
t2Lamp.OffFx = lampOff
t2Lamp.BlinkFx = lampBlink
t2Lamp.priority = 5
t3Lamp.OnFx = lampOn
t3Lamp.OffFx = lampOff
t3Lamp.BlinkFx = lampBlink
t3Lamp.priority = 5
shootLamp.OnFx = lampOn
shootLamp.OffFx = lampOff
shootLamp.BlinkFx = lampBlink
shootLamp.priority = 5
rampLamp.OnFx = lampOn
rampLamp.OffFx = lampOff
rampLamp.BlinkFx = lampBlink
rampLamp.priority = 5
lock1Lamp.OnFx = lampOn
lock1Lamp.OffFx = lampOff
lock1Lamp.BlinkFx = lampBlink
lock1Lamp.priority = 5
lock2Lamp.OnFx = lampOn
lock2Lamp.OffFx = lampOff
lock2Lamp.BlinkFx = lampBlink
lock2Lamp.priority = 5
lock3Lamp.OnFx = lampOn
lock3Lamp.OffFx = lampOff
lock3Lamp.BlinkFx = lampBlink
lock3Lamp.priority = 5
extraLamp.OnFx = lampOn
extraLamp.OffFx = lampOff
extraLamp.BlinkFx = lampBlink
extraLamp.priority = 5
# The shoot-again arrow blinks while the saver gives a drained ball back.
connect(saver.on, shootLamp.allBlink)
connect(saver.off, shootLamp.allOff)

# The attract show: while no game runs, the lamps blink one after another,
# above what the handlers show.
allLamps = LampListX16()
allLamps.Lamp_00 = lamp_shoot
allLamps.Lamp_01 = lamp_extra
allLamps.Lamp_02 = lamp_ramp
allLamps.Lamp_03 = lamp_t3
allLamps.Lamp_04 = lamp_t2
allLamps.Lamp_05 = lamp_t1
allLamps.Lamp_06 = lamp_lock3
allLamps.Lamp_07 = lamp_lock2
allLamps.Lamp_08 = lamp_lock1
attractRun = RunningLight_idx()
attractRun.onTime = 0.25
attractRun.offTime = 0.25
attractRun.count = -1
attractRun.isOnAtBegin = True
attractRun.delta = 0.1
attractShow = LightController()
attractShow.prg = attractRun
attractShow.lamplist = allLamps
attractShow.priority = 7
